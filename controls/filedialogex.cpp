#include "controls/filedialogex.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QShowEvent>

#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

CFileDialogEx::CFileDialogEx(bool open, const char* default_ext, const char* file_name, unsigned flags,
                             const char* filter, QWidget* parent)
    : QFileDialog(parent),
      m_open(open),
      m_flags(flags),
      m_default_ext(default_ext ? default_ext : ""),
      m_file_name(file_name ? file_name : ""),
      m_filter(filter ? filter : "")
{
}

CFileDialogEx::~CFileDialogEx() = default;

std::vector<std::pair<std::string, std::string>> CFileDialogEx::SplitFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < filter.size();) {
        const size_t n = platform::CharLength(filter, i);
        if (n == 1 && filter[i] == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part.append(filter, i, n);
        }
        i += n;
    }
    if (!part.empty())
        parts.push_back(part);
    std::vector<std::pair<std::string, std::string>> pairs;
    // The list ends at the empty field of "||" (or at a description without patterns).
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

QStringList CFileDialogEx::QtPatterns(const std::string& patterns)
{
    QStringList result;
    for (const QString& pattern : platform::ToQt(patterns).split(u';', Qt::SkipEmptyParts)) {
        const QString p = pattern.trimmed();
        // "*.*" means every file, also one whose name has no dot.
        result << (p == u"*.*" ? QStringLiteral("*") : p);
    }
    return result;
}

QStringList CFileDialogEx::BuildNameFilters(const std::string& filter)
{
    QStringList result;
    for (const auto& [description, patterns] : SplitFilter(filter)) {
        QStringList qtPatterns = QtPatterns(patterns);
        if (qtPatterns.isEmpty())
            qtPatterns << QStringLiteral("*");
        // The dialog hides the "(patterns)" part, so the description shows as it stands.
        result << platform::ToQt(description) + QStringLiteral(" (") + qtPatterns.join(u' ') + QLatin1Char(')');
    }
    return result;
}

// The dialog reports the filter as given, or (with its details hidden) only the
// description, simplified: both forms are recognised.
int CFileDialogEx::FilterIndexOf(const QStringList& name_filters, const QString& selected)
{
    const QString wanted = selected.simplified();
    for (qsizetype i = 0; i < name_filters.size(); ++i) {
        const QString& filter = name_filters.at(i);
        const qsizetype details = filter.lastIndexOf(u" (");
        const QString description = details < 0 ? filter : filter.left(details);
        if (filter == selected || description.simplified() == wanted)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

QString CFileDialogEx::WithDefaultExt(const QString& path, const QString& ext, const QStringList& patterns)
{
    const QString name = QFileInfo(path).fileName();
    if (ext.isEmpty() || name.isEmpty())
        return path;
    const bool has_ext = name.lastIndexOf(u'.') > 0;
    if (has_ext && patterns.contains(QStringLiteral("*")))
        return path;
    if (has_ext && QDir::match(patterns, name))
        return path;
    return path + u'.' + ext;
}

void CFileDialogEx::accept()
{
    // Paths are internal (Shift-JIS) text: a name it cannot hold exactly would
    // read or write another file ("é" becomes "?"), so it is refused here and
    // the dialog stays for another choice.
    for (const QString& file : selectedFiles()) {
        const std::string internal = platform::FromQt(QDir::cleanPath(file));
        if (platform::ToQt(internal) != QDir::cleanPath(file)) {
            platform::ShowMessageBox(platform::BoxKind::Warning,
                                     "「" + internal + "」\r\nこのﾌｧｲﾙ名には扱えない文字が含まれているため、選択できません。");
            return;
        }
    }
    // Qt adds the default extension only to a name without a dot, so a table named
    // with its owner ("public.shohin", the export's proposal) was saved without one.
    // Completed here, the overwrite question is asked for the file that is written.
    const QStringList files = selectedFiles();
    const int index = FilterIndexOf(m_name_filters, selectedNameFilter());
    const auto pairs = SplitFilter(m_filter);
    if (!m_open && files.size() == 1 && index >= 1 && index <= int(pairs.size())) {
        const QString completed = WithDefaultExt(files.front(), defaultSuffix(), QtPatterns(pairs[index - 1].second));
        // selectFile leaves a name box that has the focus alone: its text is set.
        if (completed != files.front()) {
            if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(completed);
            else
                selectFile(completed);
        }
    }
    QFileDialog::accept();
}

void CFileDialogEx::SetResult(std::vector<std::string> paths, int filter_index)
{
    m_paths = std::move(paths);
    m_filter_index = filter_index;
}

std::string CFileDialogEx::GetPathName() const
{
    return m_paths.empty() ? std::string() : m_paths.front();
}

std::string CFileDialogEx::GetFileName() const
{
    const std::string path = GetPathName();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CFileDialogEx::GetFileExt() const
{
    const std::string name = GetFileName();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

void CFileDialogEx::Prepare()
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_open) {
        if (m_flags & FlagAllowMultiSelect)
            setFileMode(QFileDialog::ExistingFiles);
        else
            setFileMode((m_flags & FlagFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    } else {
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite, !(m_flags & FlagOverwritePrompt));
    }
    if (!m_title.empty())
        setWindowTitle(platform::ToQt(m_title));
    std::string ext = m_default_ext;
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    setDefaultSuffix(platform::ToQt(ext));

    m_name_filters = BuildNameFilters(m_filter);
    if (!m_name_filters.isEmpty()) {
        setNameFilters(m_name_filters);
        const int index = m_filter_index >= 1 && m_filter_index <= m_name_filters.size() ? m_filter_index : 1;
        selectNameFilter(m_name_filters.at(index - 1));
    }
    // Always the current directory (the folder of the last choice), whatever the
    // caller set before.
    setDirectory(QDir::currentPath());
    if (!m_file_name.empty())
        selectFile(platform::ToQt(m_file_name));
}

int CFileDialogEx::DoModal()
{
    Prepare();
    if (exec() != QDialog::Accepted)
        return IDCANCEL;
    std::vector<std::string> paths;
    for (const QString& file : selectedFiles())
        paths.push_back(platform::FromQt(QDir::cleanPath(file)));
    const int index = FilterIndexOf(m_name_filters, selectedNameFilter());
    SetResult(std::move(paths), index);
    // The folder of the choice becomes the current one, so the next dialog
    // starts where the user last was: the chosen file's folder, as a path typed
    // into the name box leaves the dialog showing the folder it started in.
    if (!selectedFiles().isEmpty())
        QDir::setCurrent(QFileInfo(selectedFiles().front()).absolutePath());
    return m_paths.empty() ? IDCANCEL : IDOK;
}

void CFileDialogEx::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    OnInitDone();
}

void CFileDialogEx::OnInitDone()
{
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}
