#pragma once
// The places no command reaches without the user's approval, however a word names them: the
// application's data folder (it holds the stored keys), what /proc shows of other processes
// (their environments, command lines, memory, root and working folders), and for a command
// that may destroy what it names: the top of a home folder (the home folder, its entries, a
// folder holding homes), the trash and every part of it, the keyrings folder and every part of
// it, the data folder, and disks. Each place counts under its own path and the path its links
// lead to. Reads the file system; an object is confined to one classification.

#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/JudgingBudget.h"
#include "OndrixSystem/Shell/PathNames.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrix::ProtectedPaths {

class Places final
{
public:
    // The places of `dataFolder`'s user; `workspace` is the folder the shells start in (empty
    // when not known). Resolves the places' links.
    Places(const BashSafety::DataFolder &dataFolder, const std::filesystem::path &workspace);

    // Whether `named` may be the data folder or something in it; with `wholeFolders` (a program
    // that reads folders whole) a folder that holds it counts too. A relative path from a
    // folder not known counts where it may match the data folder's last names (in the working
    // project, only a pattern does), where its end may name what the data folder holds (looked
    // up on disk: the folder may be the data folder, or a link in it may lead there), and
    // always for a program that reads folders whole. Reads the data folder within a bound.
    bool mayNameDataFolder(const PathNames::Named &named, bool wholeFolders);

    // Whether `named` (a word given to a program that may destroy what it names) may be a
    // protected target: the top of a home folder, the trash, the keyrings folder or the data
    // folder, or anything in the last three. A path written relative counts from a folder that
    // is not away from the homes (see isAway), and a pattern in a folder component counts as
    // one that may match a link to anywhere.
    bool mayNameProtectedTarget(const PathNames::Named &named, const PathNames::Folder &folder);

    // Whether `named` may lie in a home folder, at any depth (for recursive deletions written
    // with a path from a home folder).
    bool mayLieInHome(const PathNames::Named &named);

    // Whether paths relative to `folder` lie away from the top of every home folder: a known
    // folder that is no home folder, no entry of one and holds none (also through its links),
    // or one inside the workspace when the workspace is such a folder itself; or the working
    // project.
    bool isAway(const PathNames::Folder &folder);

private:
    void lookUpPlaces();
    // Whether some end of the relative `parts` may name what the data folder holds.
    bool mayEndInDataFolder(const PathNames::Components &parts);
    bool mayLieUnder(const std::filesystem::path &folder, const PathNames::Components &parts,
                     size_t at);

    const BashSafety::DataFolder &m_dataFolder;
    std::filesystem::path m_workspace;
    // Home folders (or, ending in "*", folders whose every entry is one), under both names.
    std::vector<PathNames::Components> m_homes;
    // The data folder, the trash and the keyrings folder, under both names.
    std::vector<PathNames::Components> m_dataFolders;
    std::vector<PathNames::Components> m_wholes;
    std::map<std::filesystem::path, bool> m_away;
    bool m_lookedUp = false;
    // The data folder and the folders in it (a bounded number), looked up once; null until
    // then. Over the bound every end counts.
    std::optional<std::vector<std::filesystem::path>> m_dataFolderFolders;
    size_t m_dataFolderLookups = 0;
    std::map<PathNames::Components, bool> m_dataFolderEnds;
};

// Whether `program` shows names and sizes only, never what the files it is given hold (ls,
// stat, du, find, echo ...).
bool showsNamesOnly(std::string_view program);

// Whether `named`, given to `program`, may name a process's environ, cmdline, mem, root/, cwd/
// (or fd/, map_files/, task/) in /proc, or (for a program that may read folders whole) a
// process's folder in /proc or /proc itself. A relative path from a folder not known may lie in
// /proc.
bool mayNameProcessSecrets(const PathNames::Named &named, std::string_view program);

// Whether `named` may be a device that holds a disk: one under /dev that is not a harmless
// character device (null, zero, the terminals, the standard streams, random sources) and is no
// other kind of device either, or any path that leads to a block device. Reads the file system.
bool mayNameDisk(const PathNames::Named &named);

} // namespace ondrix::ProtectedPaths
