// What a spreadsheet reader (openpyxl, run as tests/explorers/read_workbook.py)
// sees in a saved workbook, as JSON; an empty object when it could not be read.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <string>

inline QJsonObject ReadWorkbook(const std::string& fsPath)
{
    QProcess reader;
    // Debian's interpreter, which has the python3-openpyxl package.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VARNOLT_SOURCE_DIR "/tests/explorers/read_workbook.py"), QString::fromStdString(fsPath)});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "reader failed: " << reader.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
