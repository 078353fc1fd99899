find_package(PkgConfig REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xtst)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)

add_executable(sound_probe sound_probe.cpp)
target_link_libraries(sound_probe PRIVATE X11::X11 X11::Xtst PkgConfig::PULSE_SIMPLE)

add_executable(sound_floor sound_floor.cpp)
target_link_libraries(sound_floor PRIVATE Qt6::Widgets PkgConfig::PULSE_SIMPLE)
