#pragma once

// The files the POSIX file operations keep beside a file "<name>" in its folder: their names,
// the header of a rewrite's backup, and the removal of the side files a killed run left. Every
// pattern differs from every other, so that the cleaning of one job never takes another's file.

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace tarvelin {

// ".<name>.tarvelin-XXXXXX" holds the new content on its way to replacing the file (a rewrite,
// a new file of createContent); ".<name>.tarvelin-backup-XXXXXX" is a backup of the old content
// being made; ".<name>.tarvelin-backup.bak" is the complete, durable backup while the file is
// rewritten in place. Temporary names of a killed run are removed by a later one; the complete
// backup is the one intact copy of the old content and is put back by the next import.
inline constexpr std::string_view tempMarker = ".tarvelin-";
inline constexpr std::string_view backupMarker = ".tarvelin-backup-";
inline constexpr std::string_view backupSuffix = ".tarvelin-backup.bak";
// ".<name>.tarvelin-new-XXXXXX" is a staged output on its way to the path;
// ".<name>.tarvelin-old-XXXXXX" holds the old file while the new one is put in place where the
// file system cannot exchange two names.
inline constexpr std::string_view newMarker = ".tarvelin-new-";
inline constexpr std::string_view oldMarker = ".tarvelin-old-";

// The fixed name of the complete backup beside the file `name`, shortened as sidePrefix does.
std::string backupName(const std::string& name);

// The backup's first line names the file it belongs to: "tarvelin-backup 1 DEV INO SIZE\n",
// SIZE being that of the old content that follows.
inline constexpr std::string_view backupHeaderTag = "tarvelin-backup 1 ";
std::string backupHeader(const struct stat& target);

// Removes the side files of earlier runs that were killed between creating one and giving it
// its place: names of exactly `prefix` and the unique part, in `folder`, regular files with a
// single link owned by this user or by `targetOwner` (a run as root gives its temporary file the
// target's owner), that no live writer holds locked (every SideFile holds its lock from its
// first moment to its last). Anything else at such a name is left alone.
void removeLeftoverTemps(const std::string& folder, const std::string& prefix, uid_t targetOwner);

} // namespace tarvelin
