// Protection of saved passwords, in place of the per-user data-protection
// facility: libsodium's crypto_secretbox under a random key kept in its own
// file (mode 0600) beside the profile. The protected form is printable text
// ("sbx1:" + hex of nonce and box), safe to store in the profile.
// Thread-safe.
#pragma once

#include <string>

namespace platform {

class CSecretProtector {
public:
    // The protector of this user (key file in CProfileStore::ConfigFolder()).
    static CSecretProtector& Instance();

    explicit CSecretProtector(std::string keyFilePath);

    // Empty input gives "". Returns "" if no key could be made or stored, or the
    // key file is there but unusable (see KeyError()).
    std::string Protect(const std::string& plain);
    // "" for anything that does not open under this key (another user's key,
    // damaged text, not a protected form).
    std::string Unprotect(const std::string& protectedText);
    static bool IsProtectedForm(const std::string& text);

    // Set when a key file exists but cannot be read or is not a key: it is
    // never replaced (the saved passwords depend on it). "" when all is well.
    std::string KeyError() const;

private:
    bool EnsureKey(bool create);
    bool ReadKey();
    bool CreateKey();

    std::string m_path;
    bool m_haveKey = false;
    std::string m_keyError;
    unsigned char m_key[32] = {};
};

} // namespace platform
