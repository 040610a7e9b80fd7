#pragma once

#include <QStringList>
#include <QTextStream>

namespace tarnwick::bench {

// The worktree engine's file-system commands of tarnwick-bench:
//   folder-size FOLDER [--files N] [--repeat N]
//                                  FolderSize::allocated over FOLDER/node_modules, a generated tree of N files
//                                  (200,000 by default; made once, kept) in package folders of forty files,
//                                  with files a second and the growth of peak memory for one scope folder and
//                                  for all of it
//   session-folders FOLDER [--projects N] [--recent N] [--repeat N]
//                                  WorktreeSnapshot::sessionFolders over FOLDER/projects: N project folders
//                                  (2,000 by default) of three 64 KiB logs each, the newest of which in --recent
//                                  of them (100) written minutes ago; made once, the dates set again each run
// Each answers the process's exit code, or -1 when the command is not one of these.
class WorktreeBench {
public:
    static int run(const QStringList &arguments, QTextStream &out);
};

} // namespace tarnwick::bench
