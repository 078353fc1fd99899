# The release, from the top entry of debian/changelog: the one place its version and date are
# written. Sets SAGEBRAND_VERSION ("1.0.0") and SAGEBRAND_RELEASE_DATE ("2026-12-16"); the
# project's version, the manual page, the AppStream metadata and the program take them from
# here, so a new changelog entry is the whole of a release.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
cmake_path(NORMAL_PATH changelog)
if(NOT EXISTS ${changelog})
    message(FATAL_ERROR "${changelog} is missing: it names the release's version and date")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})

# "sagebrand (1.0.0-1) unstable; urgency=medium": the game's version, then the package's
# revision, which is Debian's alone.
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^sagebrand \\(([0-9]+(\\.[0-9]+)*)-[0-9A-Za-z.+~]+\\) ")
    message(FATAL_ERROR "debian/changelog begins with \"${changelog_head}\", not with an entry "
        "\"sagebrand (VERSION-REVISION) ...\" whose version is numbers and dots")
endif()
set(SAGEBRAND_VERSION ${CMAKE_MATCH_1})

# The first entry's trailer: " -- Name <address>  Wed, 16 Dec 2026 12:00:00 +0000".
file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "debian/changelog: no date in the trailer of its first entry")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month LESS 0)
    message(FATAL_ERROR "debian/changelog: \"${CMAKE_MATCH_2}\" in \"${trailer}\" is no month")
endif()
math(EXPR month "${month} + 1")
foreach(part day month)
    string(LENGTH "${${part}}" digits)
    if(digits EQUAL 1)
        set(${part} 0${${part}})
    endif()
endforeach()
set(SAGEBRAND_RELEASE_DATE ${year}-${month}-${day})
