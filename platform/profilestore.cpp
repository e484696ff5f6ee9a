#include "platform/profilestore.h"

#include "platform/fileaccess.h"
#include "platform/sjistext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kHex = "0123456789abcdef";

// Escapes a UTF-8 text for one line of the file; `extra` are further bytes to escape.
std::string Escape(const std::string& utf8, std::string_view extra)
{
    std::string out;
    for (unsigned char c : utf8) {
        if (c == '\\') out += "\\\\";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F || extra.find(char(c)) != std::string_view::npos) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else out += char(c);
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') { out += in[i]; continue; }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case '\\': out += '\\'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x': {
            if (i + 2 >= in.size()) return false;
            int h = HexDigit(in[i + 1]), l = HexDigit(in[i + 2]);
            if (h < 0 || l < 0) return false;
            out += char(h * 16 + l);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

std::string ToHex(const uint8_t* p, size_t n)
{
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) { out += kHex[p[i] >> 4]; out += kHex[p[i] & 15]; }
    return out;
}

bool FromHex(std::string_view in, std::vector<uint8_t>& out)
{
    if (in.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < in.size(); i += 2) {
        int h = HexDigit(in[i]), l = HexDigit(in[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(uint8_t(h * 16 + l));
    }
    return true;
}

// Section and key names are internal text; the file holds them as UTF-8.
std::string NameOut(const std::string& sjis) { return Escape(ToUtf8(sjis), "=[]\";#"); }

// The exclusive lock on "<profile>.lock", so that the reads and writes of the
// profile by all the program's instances take turns. It goes with the descriptor:
// at the end of the scope, or when the process dies in the middle of a save.
struct ProfileLock {
    explicit ProfileLock(const std::string& profile)
    {
        fd = ::open((profile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                const int e = errno;
                ::close(fd);
                fd = -1;
                errno = e;
            }
    }
    ~ProfileLock()
    {
        if (fd >= 0) ::close(fd);
    }
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    bool Held() const { return fd >= 0; }

    int fd = -1;
};

} // namespace

CProfileStore& CProfileStore::Instance()
{
    static CProfileStore store(ConfigFolder() + "/profile.ini");
    return store;
}

std::string CProfileStore::ConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg)
        base = xdg;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : ".") + "/.config";
    }
    return base + "/Morvane Software/qel";
}

CProfileStore::CProfileStore(std::string path) : m_path(std::move(path)) {}

bool CProfileStore::Load()
{
    std::lock_guard<std::mutex> turn(m_save_turn);
    std::lock_guard<std::mutex> hold(m_lock);
    m_journal.clear();
    // Without a folder there is no file to read and no lock to take.
    ProfileLock lock(m_path);
    return ReadSections(m_sections) == ReadResult::Read;
}

CProfileStore::ReadResult CProfileStore::ReadSections(std::vector<Section>& out) const
{
    out.clear();
    std::string content;
    if (!ReadFileUtf8Path(m_path, content))
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    if (!Parse(content, out)) {
        out.clear();
        // Keep what was there for the user; the next Save writes a sound file.
        std::rename(m_path.c_str(), (m_path + ".bad").c_str());
        return ReadResult::Damaged;
    }
    return ReadResult::Read;
}

bool CProfileStore::Parse(const std::string& content, std::vector<Section>& out)
{
    size_t pos = 0;
    Section* current = nullptr;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        std::string name;
        if (line[0] == '[') {
            if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), name))
                return false;
            // A section that appears again continues the first one.
            current = nullptr;
            for (Section& sec : out)
                if (sec.name == FromUtf8(name)) current = &sec;
            if (!current) {
                out.push_back({FromUtf8(name), {}});
                current = &out.back();
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || !current || !Unescape(line.substr(0, eq), name))
            return false;
        std::string_view v = line.substr(eq + 1);
        Value val{FromUtf8(name), Type::String, {}, 0, {}};
        std::string text;
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            if (!Unescape(v.substr(1, v.size() - 2), text)) return false;
            val.text = FromUtf8(text);
        } else if (v.rfind("sjis:", 0) == 0) {
            std::vector<uint8_t> b;
            if (!FromHex(v.substr(5), b)) return false;
            val.text.assign(b.begin(), b.end());
        } else if (v.rfind("dword:", 0) == 0) {
            char* e = nullptr;
            std::string n(v.substr(6));
            errno = 0;
            long long x = std::strtoll(n.c_str(), &e, 10);
            if (n.empty() || *e) return false;
            // A number no int holds is no value of ours: the reader's default applies.
            if (errno == ERANGE || x < INT_MIN || x > INT_MAX) continue;
            val.type = Type::Int;
            val.number = int(x);
        } else if (v.rfind("hex:", 0) == 0) {
            val.type = Type::Binary;
            if (!FromHex(v.substr(4), val.bytes)) return false;
        } else
            return false;
        // A key given twice keeps its first place and its last value.
        auto same = std::find_if(current->values.begin(), current->values.end(),
                                 [&](const Value& old) { return old.key == val.key; });
        if (same != current->values.end())
            *same = std::move(val);
        else
            current->values.push_back(std::move(val));
    }
    return true;
}

std::string CProfileStore::Serialize(const std::vector<Section>& sections)
{
    std::string out = "; Varnolt profile\n";
    for (const Section& s : sections) {
        out += "[" + NameOut(s.name) + "]\n";
        for (const Value& v : s.values) {
            out += NameOut(v.key) + "=";
            switch (v.type) {
            case Type::String:
                if (IsCleanSjis(v.text))
                    out += "\"" + Escape(ToUtf8(v.text), "") + "\"";
                else
                    out += "sjis:" + ToHex(reinterpret_cast<const uint8_t*>(v.text.data()), v.text.size());
                break;
            case Type::Int: out += "dword:" + std::to_string(v.number); break;
            case Type::Binary: out += "hex:" + ToHex(v.bytes.data(), v.bytes.size()); break;
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

bool CProfileStore::Save()
{
    std::lock_guard<std::mutex> turn(m_save_turn);
    std::vector<Change> changes;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        changes.swap(m_journal);
    }
    // The file is read and written without m_lock, so other threads can read and
    // write the store meanwhile; their changes stay in the journal for the next save.
    std::vector<Section> merged;
    const bool saved = WriteMerged(changes, merged);
    const int error = errno;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (saved) {
            for (const Change& c : m_journal)
                Apply(merged, c);
            m_sections = std::move(merged);
        } else
            m_journal.insert(m_journal.begin(), std::make_move_iterator(changes.begin()),
                             std::make_move_iterator(changes.end()));
    }
    errno = error;
    return saved;
}

bool CProfileStore::WriteMerged(const std::vector<Change>& changes, std::vector<Section>& merged) const
{
    // The folder and the file hold the user's connections: private at every save,
    // whatever mode they were given meanwhile.
    std::string folder = m_path.substr(0, m_path.rfind('/'));
    if (!MakeFolders(folder, 0700) || ::chmod(folder.c_str(), 0700) != 0) {
        SetLastSystemError(errno);
        return false;
    }
    ProfileLock lock(m_path);
    if (!lock.Held()) {
        SetLastSystemError(errno);
        return false;
    }
    // What the other instances have saved since; a file we cannot read is not replaced
    // by our changes alone.
    if (ReadSections(merged) == ReadResult::Failed)
        return false;
    for (const Change& c : changes)
        Apply(merged, c);
    return WriteFileAtomicUtf8Path(m_path, Serialize(merged), 0600, FileModePolicy::Force);
}

const CProfileStore::Value* CProfileStore::Find(const std::string& section, const std::string& key) const
{
    for (const Section& s : m_sections)
        if (s.name == section) {
            for (const Value& v : s.values)
                if (v.key == key) return &v;
            return nullptr;
        }
    return nullptr;
}

// A written key keeps its place; a new one goes to the end of its section.
void CProfileStore::Apply(std::vector<Section>& sections, const Change& change)
{
    auto sec = std::find_if(sections.begin(), sections.end(),
                            [&](const Section& s) { return s.name == change.section; });
    if (change.kind == Change::DeleteSection) {
        if (sec != sections.end()) sections.erase(sec);
        return;
    }
    const auto sameKey = [&](const Value& v) { return v.key == change.value.key; };
    if (change.kind == Change::DeleteKey) {
        if (sec != sections.end()) std::erase_if(sec->values, sameKey);
        return;
    }
    if (sec == sections.end())
        sec = sections.insert(sections.end(), Section{change.section, {}});
    auto v = std::find_if(sec->values.begin(), sec->values.end(), sameKey);
    if (v != sec->values.end())
        *v = change.value;
    else
        sec->values.push_back(change.value);
}

// Whether the store holds this key with this type and value (m_lock held).
bool CProfileStore::Holds(const std::string& section, const Value& value) const
{
    const Value* v = Find(section, value.key);
    return v && v->type == value.type && v->text == value.text && v->number == value.number &&
           v->bytes == value.bytes;
}

// Applies a change to the store and journals it (m_lock held). A key written
// again only updates its journalled write, and a deleted section voids what was
// journalled for it, so the journal stays as small as the changes.
void CProfileStore::Record(Change change)
{
    // Settings are written back whole at exit: a write that leaves a key as this
    // store already holds it is no change of this instance, and must not put its
    // stale copy over what another instance saved since.
    if (change.kind == Change::Write && Holds(change.section, change.value))
        return;
    Apply(m_sections, change);
    if (change.kind == Change::DeleteSection)
        std::erase_if(m_journal, [&](const Change& c) { return c.section == change.section; });
    else if (change.kind == Change::Write)
        for (auto c = m_journal.rbegin(); c != m_journal.rend(); ++c) {
            if (c->section != change.section || (c->kind != Change::DeleteSection && c->value.key != change.value.key))
                continue;
            if (c->kind == Change::Write) {
                c->value = std::move(change.value);
                return;
            }
            break;
        }
    m_journal.push_back(std::move(change));
}

std::string CProfileStore::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const Value* v = Find(section, key);
    return v && v->type == Type::String ? v->text : def;
}

int CProfileStore::GetInt(const std::string& section, const std::string& key, int def) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const Value* v = Find(section, key);
    return v && v->type == Type::Int ? v->number : def;
}

std::optional<std::vector<uint8_t>> CProfileStore::GetBinary(const std::string& section, const std::string& key) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const Value* v = Find(section, key);
    if (v && v->type == Type::Binary) return v->bytes;
    return std::nullopt;
}

bool CProfileStore::HasKey(const std::string& section, const std::string& key) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return Find(section, key) != nullptr;
}

void CProfileStore::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Record({Change::Write, section, {key, Type::String, value, 0, {}}});
}

void CProfileStore::WriteInt(const std::string& section, const std::string& key, int value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Record({Change::Write, section, {key, Type::Int, {}, value, {}}});
}

void CProfileStore::WriteBinary(const std::string& section, const std::string& key, const std::vector<uint8_t>& value)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Record({Change::Write, section, {key, Type::Binary, {}, 0, value}});
}

void CProfileStore::DeleteKey(const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Record({Change::DeleteKey, section, {key, Type::String, {}, 0, {}}});
}

void CProfileStore::DeleteSection(const std::string& section)
{
    std::lock_guard<std::mutex> hold(m_lock);
    Record({Change::DeleteSection, section, {}});
}

std::vector<std::string> CProfileStore::Keys(const std::string& section) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> keys;
    for (const Section& s : m_sections)
        if (s.name == section)
            for (const Value& v : s.values) keys.push_back(v.key);
    return keys;
}

} // namespace platform
