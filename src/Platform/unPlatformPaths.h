#pragma once

#include <QString>

// The folder that holds the program's data folders (系统数据/, 报表/, 表格模板/, ...),
// ending with "/". Built or unpacked, that is the folder of the executable; installed
// read-only, the shipped data is copied once into the user's data folder (XDG data home)
// and that copy is used. The environment variable QS_PROGRAM_FOLDER overrides both.
QString DetectProgramFolder();

// The private temporary folder of this user (mode 0700) below the system temporary
// folder, ending with "/"; created on first use. Temporary, auto-save and recovery files
// live only here.
QString PrivateTempFolder();

// Joins path pieces with exactly one "/" between them.
QString JoinPath(const QString &a, const QString &b);
// The folder text with a trailing "/".
QString IncludeTrailingSlash(const QString &folder);

// The path as the file system names the file: the canonical path of an existing file
// (links resolved), else the cleaned absolute path.
QString FileSystemPath(const QString &path);
// Whether two paths name the same file as the file system compares them: canonical paths,
// exact case. Empty paths name nothing.
bool SameFilePath(const QString &a, const QString &b);
