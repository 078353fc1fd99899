# The program and everything built with it hardened as Debian hardens its packages: position
# independent, stack protector, fortified C library calls, stack clash and control-flow (CET)
# protection where the compiler has them, read-only relocations bound at start. A distribution
# that passes flags of its own (CXXFLAGS, LDFLAGS) wins: a kind of protection it already names,
# in either sense (-fstack-protector-strong or -fno-stack-protector), is left to it. The asan
# preset turns it off: fortified calls check in place of AddressSanitizer, which sees less then.
option(SAGEBRAND_HARDENING "Build with the hardening flags a distribution would use" ON)
if(NOT SAGEBRAND_HARDENING)
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(given_compile "${CMAKE_CXX_FLAGS}")
set(given_link "${CMAKE_EXE_LINKER_FLAGS}")

# Every target position independent, linked as a PIE where the toolchain can.
if(NOT given_compile MATCHES "-f(no-)?(pie|PIE|pic|PIC)")
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    check_pie_supported(LANGUAGES CXX)
endif()

if(NOT given_compile MATCHES "-f(no-)?stack-protector")
    add_compile_options(-fstack-protector-strong)
endif()

# The fortified functions need the optimiser, which a Debug build leaves off: glibc would warn
# on every file and check nothing.
if(NOT given_compile MATCHES "_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()

foreach(flag -fstack-clash-protection -fcf-protection)
    string(REGEX REPLACE "^-f" "" kind ${flag})
    string(MAKE_C_IDENTIFIER "SAGEBRAND_HAS_${kind}" has_flag)
    if(NOT given_compile MATCHES "-f(no-)?${kind}")
        check_cxx_compiler_flag(${flag} ${has_flag})
        if(${has_flag})
            add_compile_options(${flag})
        endif()
    endif()
endforeach()

foreach(flag relro now)
    string(MAKE_C_IDENTIFIER "SAGEBRAND_LINKS_${flag}" has_flag)
    if(NOT given_link MATCHES "-z,?(no)?${flag}")
        check_linker_flag(CXX "LINKER:-z,${flag}" ${has_flag})
        if(${has_flag})
            add_link_options("LINKER:-z,${flag}")
        endif()
    endif()
endforeach()
