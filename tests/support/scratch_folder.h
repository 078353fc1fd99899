#pragma once

// A fresh folder made the current directory, as the game runs in the folder of its score file,
// and the plain file access the checks around it need.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support {

// The folder lives as long as the object: made and entered at construction; at destruction the
// previous directory is entered again and the folder removed with all it holds, after whatever
// was made read-only or immutable in it is opened again.
class ScratchFolder {
public:
    enum class Place {
        TempDir, // the system's temporary folder
        Memory,  // /dev/shm where it may be written (no disk to wear out), else TempDir
    };
    explicit ScratchFolder(Place place = Place::TempDir);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Makes a file immutable until ClearImmutable or the folder goes, or says why it cannot be.
    std::optional<std::string> MakeImmutable(const std::string& path);
    void ClearImmutable();

private:
    std::filesystem::path path_, previous_;
    std::vector<std::filesystem::path> immutable_;
};

// Writes `bytes` as the whole file; throws when it cannot (the test fails with the path).
void WriteBytes(const std::string& path, const std::string& bytes);
// The whole file, "" when there is none.
std::string ReadBytes(const std::string& path);
// The names in a folder, sorted, hidden ones included; none when there is no such folder.
std::vector<std::string> Listing(const std::string& folder = ".");

// For a fuzz target that works on skore.dat in its current directory: a scratch folder in memory,
// entered before the fuzzer starts and removed at its end. Inputs and artifacts named relative to
// where the fuzzer was started stay where they were meant: such arguments are made absolute, and
// crashes are kept in that folder unless -artifact_prefix says otherwise.
void EnterFuzzingFolder(int* argc, char*** argv);

// Root reads and writes whatever the permission bits say.
bool RunningAsRoot();

// Sets or clears the immutable flag, which even root cannot write through. Gives the errno of
// the refusal when the file system or the process has no such thing, 0 when done.
int SetImmutable(const std::string& path, bool on);

} // namespace support
