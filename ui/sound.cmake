# The program's sounds, played by the desktop's sound server through libpulse (which PipeWire's
# server speaks too): samples handed over once per connection and played by name, so a shot costs
# one message.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSE REQUIRED libpulse)
# Its headers only: the library is opened when the sounds are (ui/pulse_library.h says why).
target_sources(ui PRIVATE pulse_library.cpp sound.cpp sound_file.cpp sound_server_watch.cpp)
target_include_directories(ui PRIVATE ${PULSE_INCLUDE_DIRS})
target_link_libraries(ui PRIVATE ${CMAKE_DL_LIBS})
