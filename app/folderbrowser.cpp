/*
 * Runs Qt's folder dialog and stores the choice in two encodings; Accept checks the result before
 * it changes either path.
 */
#include "app/folderbrowser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/sjistext.h"

bool CFolderBrowser::Browse()
{
    // Only real folders can be confirmed: the dialog lists folders of the file system.
    const QString chosen = QFileDialog::getExistingDirectory(
        m_owner, platform::ToQt(m_title), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return Accept(chosen);
}

bool CFolderBrowser::Accept(const QString& chosen)
{
    // The dialog returns an empty string on Cancel.
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    if (!info.isDir())
        return false;
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    m_path = platform::FromQt(path);
    // Made from the QString, not from m_path, whose encoding may lack some of the name's
    // characters.
    m_fs_path = QFile::encodeName(path).toStdString();
    return true;
}
