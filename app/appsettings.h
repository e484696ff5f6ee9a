// Every user setting of the program, in plain members named after their profile
// keys, and their transfer to and from the profile (platform::CProfileStore).
//
// The single object is owned by the application object for the whole run. It is
// loaded once at start-up; it is saved at exit and whenever a change should
// survive a crash (after a connection-list change, a new history entry, the
// settings dialog's OK): callers just call Save(). The destructor saves nothing:
// the owner saves at the end of the run while the profile store still exists.
//
// Threads: members are changed and Load/Save are called on the UI thread only.
// Worker threads read only the std::atomic flags (m_db_show_onsel,
// m_psql_auto_drop, m_psql_auto_quote, m_db_trace). The static Read/Write
// helpers go straight to the store and are safe from any thread.
//
// Passwords (m_*_passwd and field 9 of each connection entry) are kept in memory
// in the form the connect dialog gives them; in the profile they are only ever
// written protected by platform::CSecretProtector.
#pragma once

#include "app/fontsetting.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class CAppSettings {
public:
    // How a value is kept in the profile.
    enum class Form {
        String,   // text "<" + value + ">"
        Int,      // integer
        Flag,     // integer 0 or 1; only the low byte is taken when read
        Colour,   // signed decimal text of the 0x00BBGGRR value
        Password  // binary, protected
    };
    using Member = std::variant<std::string*, int*, uint8_t*, std::atomic<uint8_t>*, uint32_t*>;

    // One declared setting, bound to the member of one object.
    struct Entry {
        const char* section;
        std::string key;
        Form form;
        Member member;
        std::string text_default;  // String and Password
        int number_default = 0;    // Int, Flag and Colour
        int minimum = INT_MIN;     // Int: a loaded value is brought into range
        int maximum = INT_MAX;
    };

    static constexpr int kConnectionCount = 30;
    static constexpr int kConnectionFields = 10;
    static constexpr int kPasswordField = 9;
    static constexpr int kHistoryCount = 30;

    // Members start at their defaults.
    CAppSettings();
    CAppSettings(const CAppSettings&) = delete;
    CAppSettings& operator=(const CAppSettings&) = delete;

    // Re-reads the profile file and every setting; an absent key, or a missing or
    // damaged file, gives the defaults. Always true.
    bool Load();
    // Writes every setting into the store and the store to its file atomically.
    // False when the file could not be written.
    bool Save();
    // Writes one section's members and saves the file; the other sections keep
    // what the file holds until Save() (the history is kept at once, the rest at exit).
    bool SaveSection(const std::string& section);
    // Writes one section's members into the store only; the file follows at the
    // next save of the store.
    void WriteSection(const std::string& section);
    // Every member back to its default (nothing is written).
    void SetDefaults();

    // The declaration table: every setting in write order, bound to this object.
    std::vector<Entry> Entries();

    // Show-system-objects flag of a database kind (1 PostgreSQL, 2 MySQL,
    // 4 Oracle); any other kind gives 1, and setting it changes nothing.
    uint8_t GetShowSystemObjects(int dbKind) const;
    void SetShowSystemObjects(int dbKind, uint8_t flag);

    // Typed profile access, also used by the owners of other sections.
    static void WriteString(const std::string& section, const std::string& key, const std::string& value);
    static void ReadString(const std::string& section, const std::string& key, std::string& value,
                           const std::string& def);
    static void WriteInt(const std::string& section, const std::string& key, int value);
    static void ReadInt(const std::string& section, const std::string& key, int& value, int def);
    static void WriteBool(const std::string& section, const std::string& key, uint8_t value);
    static void ReadBool(const std::string& section, const std::string& key, uint8_t& value, uint8_t def);
    static void WriteColor(const std::string& section, const std::string& key, uint32_t value);
    static void ReadColor(const std::string& section, const std::string& key, uint32_t& value, uint32_t def);
    static void WriteBinary(const std::string& section, const std::string& key, const std::string& password);
    // A password member as it may be used: "" while it holds a protected form
    // that did not open under the current key (kept only to be written back).
    static std::string UsablePassword(const std::string& member);
    static void ReadBinary(const std::string& section, const std::string& key, std::string& value,
                           const std::string& def);

    CFontSetting m_editor_font;
    CFontSetting m_log_font;
    CFontSetting m_data_font;

    uint8_t m_tab_istab = 0;
    int m_tab_cnt = 4;

    std::string m_comment;
    std::string m_code_init;
    std::string m_code_left;
    std::string m_code_right;

    uint32_t m_stress_color1 = 0;
    uint32_t m_stress_color2 = 0;
    uint32_t m_stress_color3 = 0;
    uint32_t m_stress_color4 = 0;
    uint32_t m_stress_color5 = 0;
    std::string m_stress_keyword1;
    std::string m_stress_keyword2;
    std::string m_stress_keyword3;
    std::string m_stress_keyword4;
    std::string m_stress_keyword5;

    uint8_t m_lha_issfx = 0;
    uint8_t m_lha_auto_create_folder = 0;
    int m_lha_compress_version = 0;

    std::string m_sqlexp_rootdir;

    std::string m_psql_user;
    std::string m_psql_server;
    std::string m_psql_dbname;
    std::string m_psql_portno;
    std::string m_psql_option;
    std::string m_psql_tty;
    std::string m_psql_passwd;
    uint8_t m_psql_show_system = 0;
    uint8_t m_psql_euc = 0;
    std::atomic<uint8_t> m_psql_auto_drop{0};
    std::atomic<uint8_t> m_psql_auto_quote{0};

    std::string m_mysql_user;
    std::string m_mysql_server;
    std::string m_mysql_dbname;
    std::string m_mysql_portno;
    std::string m_mysql_unix_sock;
    std::string m_mysql_passwd;
    uint8_t m_mysql_compress = 0;
    uint8_t m_mysql_show_system = 0;

    std::string m_odbc_dsn;
    std::string m_odbc_user;
    std::string m_odbc_passwd;

    std::string m_ora_user;
    std::string m_ora_server;
    std::string m_ora_passwd;
    uint8_t m_ora_show_system = 0;
    uint8_t m_ora_output = 0;
    uint8_t m_ora_autocom = 0;

    uint8_t m_sqlexp_msg = 0;

    int m_main_width = 0;
    int m_main_height = 0;
    uint8_t m_main_ismax = 0;
    uint8_t m_view_ismax = 0;
    std::atomic<uint8_t> m_db_trace{0};
    std::atomic<uint8_t> m_db_show_onsel{0};
    int m_db_dbms = 0;
    uint8_t m_db_bookmark = 0;

    // Connection list, entry 0 first: kind ("1".."4", "" = empty entry), server,
    // user, database, port, options, tty, socket, "ON"/"OFF" compression, password.
    std::array<std::array<std::string, kConnectionFields>, kConnectionCount> m_dbset;

    uint8_t m_db_save_info = 0;

    // SQL history, entry 0 newest; m_sql_date holds the time of day of each entry.
    std::array<std::string, kHistoryCount> m_sql;
    std::array<std::string, kHistoryCount> m_sql_date;

    std::string m_xls_system;
    std::string m_xls_sub_system;
    std::string m_xls_mk_man;
    std::string m_xls_app_man;

    uint8_t m_design_print = 0;
    uint8_t m_design_order = 0;
    uint8_t m_design_order_detail = 0;
    int m_design_width = 0;

private:
    static void ReadEntry(const Entry& entry);
    static void WriteEntry(const Entry& entry);
    static void ApplyDefault(const Entry& entry);
    void AddFontEntries(std::vector<Entry>& out, const char* section, CFontSetting& font, const std::string& face,
                        int size);
};
