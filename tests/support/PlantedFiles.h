// What a test puts where a program opens a file by name, to see that the
// program uses only a regular file: a symbolic link to a file that exists, a
// link to nothing, a FIFO, a folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class Planted { Link, DanglingLink, Fifo, Folder };

const std::vector<Planted>& AllPlanted();
const char* PlantedName(Planted kind);

// The line a refusal of it gives ("It is a symbolic link"...).
const char* PlantedRefusal(Planted kind);

// The bytes of the file a Link points at.
inline constexpr const char* kPlantedTargetBytes = "the link's target, not to be touched\n";

// Puts one at path. Link and DanglingLink point at target, which holds
// kPlantedTargetBytes for Link and does not exist for DanglingLink.
void Plant(Planted kind, const std::string& path, const std::string& target);

// After the program's turn: path still holds what was planted, and the
// target is as it was (its bytes, or still nothing).
void ExpectPlantedUntouched(Planted kind, const std::string& path, const std::string& target);

// Runs op. When op is still running after a generous limit (it waits on the
// FIFO at `fifo`), the FIFO is opened and closed from here so that op can
// return, and the result is false.
bool ReturnsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& op);
