#pragma once

// A folder of its own for a fuzz target that works on skore.dat in its current directory: the
// test support's scratch folder in memory (/dev/shm where there is one: no disk to wear out),
// entered before the fuzzer starts, and removed at its end. Inputs and artifacts named relative
// to where the fuzzer was started stay where they were meant: such arguments are made absolute,
// and crashes are kept in that folder unless -artifact_prefix says otherwise.

#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace scratch {

inline void Enter(int* argc, char*** argv) {
    namespace fs = std::filesystem;
    const fs::path started = fs::current_path();
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    bool artifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-' && fs::path(arg).is_relative())
            arg = (started / arg).string();
        artifactPrefix |= arg.rfind("-artifact_prefix=", 0) == 0;
        kept.push_back(arg);
    }
    if (!artifactPrefix)
        kept.push_back("-artifact_prefix=" + started.string() + "/");
    for (std::string& arg : kept)
        args.push_back(arg.data());
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();

    static support::ScratchFolder folder(support::ScratchFolder::Place::Memory);
}

} // namespace scratch
