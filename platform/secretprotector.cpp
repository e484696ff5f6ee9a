/*
 * Seals short texts with a secret key and opens them again. Protect() and Unprotect() take g_lock
 * and call EnsureKey(), which reads the key file on first need and keeps the key in m_key. Only
 * Protect() may have a key created. Unprotect() takes the text apart in the order Protect() joined
 * it: prefix, nonce, box. Both report failure as an empty string.
 */
#include "platform/secretprotector.h"

#include "platform/fileaccess.h"
#include "platform/profilestore.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <sodium.h>

namespace platform {
namespace {

// Shared by all protectors and not recursive: EnsureKey(), ReadKey() and CreateKey() expect the
// caller to hold it, so they must not call KeyError().
std::mutex g_lock;
constexpr const char* kPrefix = "sbx1:";

std::string Hex(const unsigned char* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) { s += d[p[i] >> 4]; s += d[p[i] & 15]; }
    return s;
}

bool Unhex(const std::string& s, std::string& out)
{
    out.clear();
    if (s.size() % 2) return false;
    // Only the lower-case digits that Hex() writes are accepted. On failure out may hold the bytes
    // decoded so far, so callers must check the result.
    auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 0; i < s.size(); i += 2) {
        int h = v(s[i]), l = v(s[i + 1]);
        if (h < 0 || l < 0) return false;
        out += char(h * 16 + l);
    }
    return true;
}

} // namespace

// m_key is declared as 32 bytes in the header; the build stops if libsodium's key size differs.
static_assert(crypto_secretbox_KEYBYTES == 32);

CSecretProtector& CSecretProtector::Instance()
{
    static CSecretProtector p(CProfileStore::ConfigFolder() + "/secret.key");
    return p;
}

CSecretProtector::CSecretProtector(std::string keyFilePath) : m_path(std::move(keyFilePath)) {}

std::string CSecretProtector::KeyError() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    return m_keyError;
}

// Reads an existing key. A key file that is there but unreadable or of the
// wrong size is reported and left as it is.
bool CSecretProtector::ReadKey()
{
    std::string bytes;
    if (!ReadFileUtf8Path(m_path, bytes)) {
        m_keyError = "ﾊﾟｽﾜｰﾄﾞの鍵ﾌｧｲﾙを読めません。\r\n" + FromFsPath(m_path) + "\r\n" +
                     SystemErrorText(LastSystemError());
        return false;
    }
    if (bytes.size() != sizeof m_key) {
        m_keyError = "ﾊﾟｽﾜｰﾄﾞの鍵ﾌｧｲﾙの大きさが正しくありません(" + std::to_string(bytes.size()) + "ﾊﾞｲﾄ)。\r\n" +
                     FromFsPath(m_path);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), m_key);
    m_keyError.clear();
    // Set only here, so after a failed read the next call tries the file again.
    return m_haveKey = true;
}

// Makes a new key and puts it in place only if no key file appeared meanwhile
// (another instance may be making one): link() never replaces a file.
bool CSecretProtector::CreateKey()
{
    const std::string folder = m_path.substr(0, m_path.rfind('/'));
    if (!MakeFolders(folder, 0700) || ::chmod(folder.c_str(), 0700) != 0)
        return false;
    unsigned char fresh[sizeof m_key];
    randombytes_buf(fresh, sizeof fresh);
    const std::string temp = m_path + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    // The key is written in full under a private name first, so another instance never finds a
    // partial key at m_path.
    if (!WriteFileAtomicUtf8Path(temp, std::string(reinterpret_cast<char*>(fresh), sizeof fresh), 0600,
                                 FileModePolicy::Force))
        return false;
    const bool placed = ::link(temp.c_str(), m_path.c_str()) == 0;
    // Saved because unlink() may change errno. EEXIST is no failure: the key already in place is
    // read and ours is dropped.
    const int e = errno;
    ::unlink(temp.c_str());
    sodium_memzero(fresh, sizeof fresh);
    if (!placed && e != EEXIST) {
        SetLastSystemError(e);
        return false;
    }
    return ReadKey(); // ours, or the one that won the race
}

bool CSecretProtector::EnsureKey(bool create)
{
    if (m_haveKey)
        return true;
    if (sodium_init() < 0)
        return false;
    struct stat st {};
    // Errors other than ENOENT, such as a folder that may not be searched, also go to ReadKey(),
    // which records the reason. A new key is considered only when the file is known to be absent.
    if (::stat(m_path.c_str(), &st) == 0 || errno != ENOENT)
        return ReadKey();
    return create && CreateKey();
}

std::string CSecretProtector::Protect(const std::string& plain)
{
    if (plain.empty())
        return "";
    std::lock_guard<std::mutex> hold(g_lock);
    if (!EnsureKey(true))
        return "";
    // A nonce must not repeat under one key, so each call draws a fresh one and stores it with the
    // box. Equal texts therefore give different results. An 8-byte text gives 24 nonce bytes and
    // 24 box bytes, 96 hex digits, 101 characters with the prefix.
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    randombytes_buf(nonce, sizeof nonce);
    std::string box(plain.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, m_key);
    return kPrefix + Hex(nonce, sizeof nonce) + Hex(reinterpret_cast<unsigned char*>(box.data()), box.size());
}

bool CSecretProtector::IsProtectedForm(const std::string& text) { return text.rfind(kPrefix, 0) == 0; }

std::string CSecretProtector::Unprotect(const std::string& protectedText)
{
    if (!IsProtectedForm(protectedText))
        return "";
    std::string raw;
    // The 5 is the length of kPrefix and must change with it. The size check keeps the subtraction
    // for plain's length below from wrapping round.
    if (!Unhex(protectedText.substr(5), raw) || raw.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return "";
    std::lock_guard<std::mutex> hold(g_lock);
    // No key is made here, since a new one could not open an existing box.
    if (!EnsureKey(false))
        return "";
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    std::string plain(raw.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The authentication tag is checked before decryption, so a wrong key or a changed byte gives
    // "" and not garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), p + crypto_secretbox_NONCEBYTES,
                                   raw.size() - crypto_secretbox_NONCEBYTES, p, m_key) != 0)
        return "";
    return plain;
}

} // namespace platform
