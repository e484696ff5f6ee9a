/*
 * Turns paths into folder and name pairs, finds icons for them, and carries file lists to and from
 * the clipboard. InvokeVerb ties the parts together: it checks the path with ParsePath, then
 * either fills the clipboard or reads it back and hands the list to the given CShellFileOperation.
 * MimeDataForFiles and FilesFromMimeData are the two directions of one format, so a change to one
 * needs the matching change in the other. Failing members record their text through SetError, and
 * icons are looked up once and then served from the members.
 */
#include "explorers/shellnamespace.h"

#include "platform/fileaccess.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStyle>

#include <cerrno>
#include <sys/stat.h>

namespace {

const char* const kGnomeFiles = "x-special/gnome-copied-files";
const char* const kUriList = "text/uri-list";

QByteArray UrlOf(const std::string& fsPath)
{
    return "file://" + QByteArray::fromStdString(fsPath).toPercentEncoding("/");
}

// The local path of a file URL, its bytes as they were encoded; empty otherwise.
std::string PathOf(QByteArray url)
{
    // Trimming also removes the carriage return left when CRLF lines are split at the line feed.
    url = url.trimmed();
    if (url.startsWith("file://localhost/"))
        url.remove(7, 9);
    if (!url.startsWith("file:///"))
        return {};
    // Skipping seven characters keeps the third slash as the start of the absolute path.
    return QByteArray::fromPercentEncoding(url.mid(7)).toStdString();
}

// Tries the theme's own icon, then the fallback name if there is one, then the application style's
// built-in pixmap.
QIcon ThemeIcon(const QString& name, const QString& fallback, QStyle::StandardPixmap standard)
{
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty())
        icon = QIcon::fromTheme(fallback);
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(standard);
    return icon;
}

} // namespace

// Returns false so that a failing method can set the text and leave in one statement.
bool CShellNamespace::SetError(const char* text)
{
    std::lock_guard<std::mutex> hold(m_error_lock);
    m_last_error = text;
    return false;
}

std::string CShellNamespace::GetLastErrorText() const
{
    std::lock_guard<std::mutex> hold(m_error_lock);
    return m_last_error;
}

bool CShellNamespace::ParsePath(const std::string& fsPath, bool own_folder, CItem& item)
{
    struct stat st {};
    // Relative and empty paths are refused with EINVAL before the disk is touched. stat follows
    // links, so a link to a folder counts as a folder.
    if (fsPath.empty() || fsPath[0] != '/' || ::stat(fsPath.c_str(), &st) != 0) {
        platform::SetLastSystemError(fsPath.empty() || fsPath[0] != '/' ? EINVAL : errno);
        return SetError("SHELLｴﾗｰ。ｵﾌﾞｼﾞｪｸﾄを解析中にｴﾗｰが発生しました。");
    }
    std::string path = fsPath;
    // Trailing slashes would make the name empty; the size test keeps "/" itself whole.
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    item.is_folder = S_ISDIR(st.st_mode);
    const size_t slash = path.find_last_of('/');
    item.name = path == "/" ? std::string() : path.substr(slash + 1);
    // For a folder "/a/b/" the name is "b", and the folder is "/a/b" with own_folder or "/a"
    // without. For "/a" the only slash is at position 0, so the holding folder is given as "/"
    // rather than an empty string.
    if (own_folder && item.is_folder)
        item.folder = path;
    else
        item.folder = path == "/" ? path : (slash == 0 ? std::string("/") : path.substr(0, slash));
    return true;
}

bool CShellNamespace::GetIcons(const CItem& item, QIcon* closed, QIcon* open)
{
    if (item.is_folder) {
        // The closed icon stands for both: the pair is loaded together and tested by this one
        // member.
        if (m_folder_icon.isNull()) {
            m_folder_icon = ThemeIcon(QStringLiteral("folder"), QString(), QStyle::SP_DirClosedIcon);
            m_open_folder_icon = ThemeIcon(QStringLiteral("folder-open"), QString(), QStyle::SP_DirOpenIcon);
        }
        if (closed)
            *closed = m_folder_icon;
        if (open)
            *open = m_open_folder_icon;
    } else {
        const size_t dot = item.name.find_last_of('.');
        // A leading dot starts a hidden name, not a suffix: ".profile" has none, while "a.tar.gz"
        // gives "gz".
        const std::string suffix = dot == std::string::npos || dot == 0 ? std::string() : item.name.substr(dot + 1);
        auto found = m_file_icons.find(suffix);
        if (found == m_file_icons.end()) {
            static const QMimeDatabase mimes;
            // A made-up name with the suffix is enough, because MatchExtension goes by the name
            // and never opens a file. That is what allows one cached icon per suffix.
            const QMimeType type =
                mimes.mimeTypeForFile(QFile::decodeName("x." + QByteArray::fromStdString(suffix)), QMimeDatabase::MatchExtension);
            found = m_file_icons.emplace(suffix, ThemeIcon(type.iconName(), type.genericIconName(), QStyle::SP_FileIcon)).first;
        }
        if (closed)
            *closed = found->second;
        if (open)
            *open = found->second;
    }
    if ((closed && closed->isNull()) || (open && open->isNull()))
        return SetError("SHELLｴﾗｰ。ｼｪﾙｱｲｺﾝを取得中にｴﾗｰが発生しました。");
    return true;
}

bool CShellNamespace::InvokeVerb(const std::string& fsPath, std::string_view verb, const CShellFileOperation& operation)
{
    CItem item;
    if (!ParsePath(fsPath, false, item))
        return false;
    if (verb == "copy" || verb == "cut") {
        SetClipboardFiles({fsPath}, verb == "cut");
        return true;
    }
    // Paste needs a folder as its target; any verb not handled above ends here too.
    if (verb != "paste" || !item.is_folder) {
        platform::SetLastSystemError(EINVAL);
        return SetError("SHELLｴﾗｰ。ｼｪﾙｺﾏﾝﾄﾞ実行中にｴﾗｰが発生しました。");
    }
    std::vector<std::string> files;
    bool cut = false;
    // An empty clipboard is not an error, so the last error text stays untouched.
    if (!ClipboardFiles(files, cut))
        return true; // nothing to paste
    // Failures of single files go to the operation's own report handler; the verb itself still
    // returns true.
    const int done = operation.TransferInto(cut ? CShellFileOperation::Transfer::Move : CShellFileOperation::Transfer::Copy,
                                            files, fsPath);
    // Cut files that arrived are no longer where the clipboard says.
    if (cut && done > 0)
        QGuiApplication::clipboard()->clear();
    return true;
}

QMimeData* CShellNamespace::MimeDataForFiles(const std::vector<std::string>& fsPaths, bool cut)
{
    // The GNOME form starts with the verb and then has one URL per line without a final line
    // break; the URI list ends each line with CRLF.
    QByteArray uris, gnome = cut ? "cut" : "copy";
    for (const std::string& path : fsPaths) {
        uris += UrlOf(path) + "\r\n";
        gnome += "\n" + UrlOf(path);
    }
    // The caller takes ownership of the new object.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kUriList), uris);
    data->setData(QString::fromLatin1(kGnomeFiles), gnome);
    return data;
}

bool CShellNamespace::FilesFromMimeData(const QMimeData* data, std::vector<std::string>& fsPaths, bool* cut)
{
    fsPaths.clear();
    if (!data)
        return false;
    const QString gnomeFormat = QString::fromLatin1(kGnomeFiles);
    const QString uriFormat = QString::fromLatin1(kUriList);
    QList<QByteArray> lines;
    bool isCut = false;
    // The GNOME form is preferred because it alone says whether the files were cut; a plain URI
    // list is read as a copy.
    if (data->hasFormat(gnomeFormat)) {
        lines = data->data(gnomeFormat).split('\n');
        isCut = !lines.isEmpty() && lines.front().trimmed() == "cut";
        // The first line holds the verb, not a URL.
        if (!lines.isEmpty())
            lines.removeFirst();
    } else if (data->hasFormat(uriFormat)) {
        lines = data->data(uriFormat).split('\n');
    }
    for (const QByteArray& line : lines) {
        // Lines starting with # are comments in a URI list.
        if (line.trimmed().startsWith('#'))
            continue;
        // Blank lines and URLs that are not local files give an empty path and are skipped.
        const std::string path = PathOf(line);
        if (!path.empty())
            fsPaths.push_back(path);
    }
    if (cut)
        *cut = isCut;
    return !fsPaths.empty();
}

bool CShellNamespace::ClipboardFiles(std::vector<std::string>& fsPaths, bool& cut)
{
    // The clipboard keeps ownership of this data, so it is read at once and not deleted.
    return FilesFromMimeData(QGuiApplication::clipboard()->mimeData(), fsPaths, &cut);
}

void CShellNamespace::SetClipboardFiles(const std::vector<std::string>& fsPaths, bool cut)
{
    // setMimeData takes ownership of the object, so nothing is freed here.
    QGuiApplication::clipboard()->setMimeData(MimeDataForFiles(fsPaths, cut));
}
