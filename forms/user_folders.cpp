/*
 * Asks Qt for the user's pictures and home folders, converts them to the file system's encoding,
 * and keeps each one only when stat finds an existing directory there.
 */
#include "forms/user_folders.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tavrel::forms {

std::string picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return {};
    const std::string folder = QFile::encodeName(pictures).toStdString();
    return isFolder(folder) ? folder : std::string();
}

std::string homeFolder() {
    const std::string home = QFile::encodeName(QDir::homePath()).toStdString();
    return isFolder(home) ? home : std::string();
}

bool isFolder(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a directory passes.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tavrel::forms
