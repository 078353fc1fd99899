# Who may include whom in the shipped code (docs/architecture.md, "Who may call whom"), read
# from the sources, so that the build keeps the rules and not only their description:
# - a leaf of the window layer (ui/pictures/, ui/sound/, ui/desktop/) includes nothing of the
#   project outside its own folder but runtime/ and the plain value headers named below: the
#   toolkit may use a leaf, a leaf never the toolkit or another leaf;
# - the window layer (ui/, but for ui/testing/, which drives it for the tests) includes nothing
#   of the game (game/, highscore/) or of the program (app/): the layer is below them;
# - game code (game/, highscore/) never includes Qt, neither itself nor through the headers of
#   ours it includes;
# - runtime/ includes neither Qt nor anything of the window layer or the game.
#
#   cmake -DSOURCE_DIR=<tree> -P include_rules.cmake   checks the tree
#   cmake -DSELF_TEST=<empty folder> -P include_rules.cmake
#       writes a small tree that breaks each rule once into that folder and fails unless each
#       break, and nothing else, is found: the check itself can still see what it is for.
cmake_minimum_required(VERSION 3.25)

set(leaves ui/pictures ui/sound ui/desktop)
# Plain values, no behaviour and nothing of the toolkit: what a leaf may take from ui/.
set(value_headers ui/types.h)

# The headers file includes: "quoted" ones into quoted, <angled> ones into angled.
function(read_includes file quoted angled)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(q "")
    set(a "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*" "\\1\\2" what
            "${line}")
        string(SUBSTRING "${what}" 0 1 mark)
        string(SUBSTRING "${what}" 1 -1 name)
        if(mark STREQUAL "<")
            list(APPEND a "${name}")
        else()
            list(APPEND q "${name}")
        endif()
    endforeach()
    set(${quoted} "${q}" PARENT_SCOPE)
    set(${angled} "${a}" PARENT_SCOPE)
endfunction()

function(is_qt header result)
    # <QWidget>, <QtWidgets/QWidget>, <qglobal.h>
    if(header MATCHES "^Q" OR header MATCHES "^q[a-z0-9_]*\\.h$")
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(sources_under root folder result)
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
    list(SORT found)
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

# The first Qt header start reaches through the quoted headers of ours it includes, as the chain
# "a -> b -> <Q...>"; empty when it reaches none.
function(qt_reached root start result)
    set(queue "${start}")
    set(seen "${start}")
    set(via_${start} "${start}")
    while(queue)
        list(POP_FRONT queue file)
        read_includes("${root}/${file}" quoted angled)
        foreach(header IN LISTS angled)
            is_qt("${header}" qt)
            if(qt)
                set(${result} "${via_${file}} -> <${header}>" PARENT_SCOPE)
                return()
            endif()
        endforeach()
        foreach(header IN LISTS quoted)
            if(EXISTS "${root}/${header}" AND NOT header IN_LIST seen)
                list(APPEND seen "${header}")
                list(APPEND queue "${header}")
                set(via_${header} "${via_${file}} -> ${header}")
            endif()
        endforeach()
    endwhile()
    set(${result} "" PARENT_SCOPE)
endfunction()

# Every break of the rules in the tree at root, a line each, into result; fails where a folder
# the rules speak of holds no code, since then they would be checked on nothing.
function(check_tree root result)
    set(broken "")
    foreach(leaf IN LISTS leaves)
        sources_under("${root}" "${leaf}" files)
        if(NOT files)
            message(FATAL_ERROR "no code under ${root}/${leaf}: the leaves named here are not the tree's")
        endif()
        foreach(file IN LISTS files)
            read_includes("${root}/${file}" quoted angled)
            foreach(header IN LISTS quoted)
                if(header MATCHES "^${leaf}/" OR header MATCHES "^runtime/" OR
                   header IN_LIST value_headers)
                    continue()
                endif()
                list(APPEND broken "${file} includes ${header}, outside its leaf ${leaf}/")
            endforeach()
        endforeach()
    endforeach()
    # A value header a leaf may take must not bring anything of the layer with it.
    foreach(header IN LISTS value_headers)
        read_includes("${root}/${header}" quoted angled)
        foreach(included IN LISTS quoted)
            if(NOT included MATCHES "^runtime/")
                list(APPEND broken "${header}, a value header the leaves may include, includes ${included}")
            endif()
        endforeach()
    endforeach()
    sources_under("${root}" ui files)
    foreach(file IN LISTS files)
        if(file MATCHES "^ui/testing/")
            continue()
        endif()
        read_includes("${root}/${file}" quoted angled)
        foreach(header IN LISTS quoted)
            if(header MATCHES "^(game|highscore|app)/")
                list(APPEND broken "${file} includes ${header}: the window layer knows nothing above it")
            endif()
        endforeach()
    endforeach()
    foreach(folder game highscore)
        sources_under("${root}" "${folder}" files)
        if(NOT files)
            message(FATAL_ERROR "no code under ${root}/${folder}")
        endif()
        foreach(file IN LISTS files)
            qt_reached("${root}" "${file}" chain)
            if(chain)
                list(APPEND broken "game code includes Qt: ${chain}")
            endif()
        endforeach()
    endforeach()
    sources_under("${root}" runtime files)
    foreach(file IN LISTS files)
        read_includes("${root}/${file}" quoted angled)
        foreach(header IN LISTS quoted)
            if(NOT header MATCHES "^runtime/")
                list(APPEND broken "${file} includes ${header}: runtime/ knows nothing above it")
            endif()
        endforeach()
        foreach(header IN LISTS angled)
            is_qt("${header}" qt)
            if(qt)
                list(APPEND broken "${file} includes <${header}>: runtime/ knows nothing of Qt")
            endif()
        endforeach()
    endforeach()
    set(${result} "${broken}" PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST)
    set(root "${SELF_TEST}")
    file(REMOVE_RECURSE "${root}")
    function(write path)
        list(JOIN ARGN "\n" text)
        file(WRITE "${root}/${path}" "${text}\n")
    endfunction()
    # Kept: each leaf's own headers, runtime/, the value header; Qt below the toolkit.
    write(runtime/strings.h "#include <string>")
    write(ui/types.h "#include \"runtime/strings.h\"" "#include <cstdint>")
    write(ui/pictures/picture.h "#include \"ui/types.h\"")
    write(ui/sound/sound.cpp "#include \"ui/sound/sound.h\"" "#include <QFile>")
    write(ui/sound/sound.h "")
    write(ui/form.h "#include \"ui/pictures/picture.h\"")
    write(ui/form_widget.h "#include <QWidget>")
    write(highscore/table.cpp "#include \"ui/form.h\"" "#include \"runtime/strings.h\"")
    write(ui/testing/testing.cpp "#include \"ui/form.h\"" "#include \"game/field.h\"")
    # Broken, once each.
    write(ui/pictures/picture.cpp "#include \"ui/pictures/picture.h\"" "#include \"ui/form.h\"")
    write(ui/desktop/placement.cpp "  #  include \"ui/sound/sound.h\"")
    write(ui/label.cpp "#include \"ui/form.h\"" "#include \"highscore/table.h\"")
    write(game/field.h "#include \"ui/form.h\"" "#include \"ui/form_widget.h\"")
    write(runtime/file.cpp "#include \"ui/types.h\"" "#include <QtCore/QFile>")
    set(expected
        "ui/pictures/picture.cpp includes ui/form.h, outside its leaf ui/pictures/"
        "ui/desktop/placement.cpp includes ui/sound/sound.h, outside its leaf ui/desktop/"
        "ui/label.cpp includes highscore/table.h: the window layer knows nothing above it"
        "game code includes Qt: game/field.h -> ui/form_widget.h -> <QWidget>"
        "runtime/file.cpp includes ui/types.h: runtime/ knows nothing above it"
        "runtime/file.cpp includes <QtCore/QFile>: runtime/ knows nothing of Qt")
    check_tree("${root}" found)
    if(NOT found STREQUAL expected)
        list(JOIN expected "\n  " want)
        list(JOIN found "\n  " got)
        message(FATAL_ERROR "the check found\n  ${got}\nwhere the sample tree breaks the rules as\n  ${want}")
    endif()
    message(STATUS "each break of the sample tree found, and nothing else")
    return()
endif()

if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P include_rules.cmake")
endif()
check_tree("${SOURCE_DIR}" broken)
if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "who may include whom (docs/architecture.md) is broken:\n  ${lines}")
endif()
message(STATUS "who may include whom: kept")
