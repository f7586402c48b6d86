#pragma once
// The system's own IGC security record: "G" followed by the MD5 digest (32 upper-case
// hexadecimal digits) of the program's key and every record line of the file except its G
// lines, in file order, each without its line end. A file the system wrote and nobody changed
// gives the same digest when read back; any changed, added or removed line gives another.
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

class IgcDigest {
public:
    // Where the key lives in the settings; without an entry the built-in key applies.
    static constexpr std::string_view kProfileSection = "Security";
    static constexpr std::string_view kProfileEntry = "IGC Key";
    static constexpr std::string_view kDefaultKey =
        "mU5DWP8VcnwlOrPwcCxgIGF01iXrekCqmojnLruCC39JT0Y9PPevC07raMHMntVFVmwD";

    IgcDigest();
    ~IgcDigest();
    IgcDigest(const IgcDigest&) = delete;
    IgcDigest& operator=(const IgcDigest&) = delete;

    // The key of the settings (the built-in key when none is set).
    static std::string Key();

    // Starts a new digest over the key; false when MD5 is not available (the digest is off).
    bool Start(std::string_view key);
    bool Start() { return Start(Key()); }
    // Adds a record line; nothing for G lines or while no digest runs.
    void Add(std::string_view line);
    // "G" and the digest, ending it; "" when no digest ran or MD5 failed.
    std::string Finish();
    // Whether the lines added give the stored record, ending the digest.
    bool Verify(std::string_view stored);
    // Ends the digest unused: the lines cannot give the system's record.
    void Cancel();
    bool IsRunning() const { return m_context != nullptr; }

    // "G" and 32 upper-case hexadecimal digits: the form of the system's own record.
    static bool IsOwnForm(std::string_view record);

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    void Flush();

    std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
    bool m_failed = false;
    // Lines are gathered and fed in large pieces: MD5 sees the same bytes, in far fewer calls.
    std::string m_pending;
};
