/*
 * Computes a file's closing record as a running MD5 hash over a key and the lines handed in. Start
 * puts the key first in a buffer, Add appends lines and Flush passes the buffer to OpenSSL.
 * Finish, Verify and Cancel each end the run by freeing the context, whose presence is what marks
 * a digest as running.
 */
#include "gps/IgcDigest.h"

#include <algorithm>

#include <openssl/evp.h>

#include "platform/Profile.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t kFlushSize = 16 * 1024;

}  // namespace

void IgcDigest::ContextFree::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

IgcDigest::IgcDigest() = default;
IgcDigest::~IgcDigest() = default;

std::string IgcDigest::Key()
{
    return CurrentProfile().GetString(kProfileSection, kProfileEntry, kDefaultKey);
}

bool IgcDigest::Start(std::string_view key)
{
    m_pending.clear();
    m_failed = false;
    m_context.reset(EVP_MD_CTX_new());
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) != 1) {
        m_context.reset();
        return false;
    }
    // Add flushes at 16384 bytes, so the extra 2048 lets a line of up to that length cross the
    // mark without a reallocation.
    m_pending.reserve(kFlushSize + 2048);
    m_pending.assign(key);
    return true;
}

void IgcDigest::Add(std::string_view line)
{
    if (!m_context || line.starts_with('G'))
        return;
    m_pending.append(line);
    if (m_pending.size() >= kFlushSize)
        Flush();
}

void IgcDigest::Flush()
{
    // The failure is remembered because the buffer is emptied regardless; Finish then returns ""
    // instead of a digest with a gap.
    if (!m_pending.empty() && EVP_DigestUpdate(m_context.get(), m_pending.data(), m_pending.size()) != 1)
        m_failed = true;
    m_pending.clear();
}

std::string IgcDigest::Finish()
{
    if (!m_context)
        return {};
    Flush();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool done = !m_failed && EVP_DigestFinal_ex(m_context.get(), digest, &size) == 1 && size == 16;
    Cancel();
    if (!done)
        return {};
    std::string record = "G";
    for (unsigned int i = 0; i < size; ++i)
        record += text::Format("%02X", static_cast<int>(digest[i]));
    return record;
}

bool IgcDigest::Verify(std::string_view stored)
{
    // A record of another form can never match, so the final hash is skipped, but the run still
    // ends.
    if (!IsOwnForm(stored)) {
        Cancel();
        return false;
    }
    const std::string digest = Finish();
    return !digest.empty() && digest == stored;
}

void IgcDigest::Cancel()
{
    m_context.reset();
    m_pending.clear();
}

bool IgcDigest::IsOwnForm(std::string_view record)
{
    return record.size() == 33 && record.front() == 'G' && std::all_of(record.begin() + 1, record.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}
