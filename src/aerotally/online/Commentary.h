#pragma once
// The running commentary of a task: where its comments are kept (the web site's online table on
// a connection of its own, or the competition file's "tblComment"), the references a comment
// may hold ("#12" for pilot 12, "~3" for stock phrase 3), and the reading and writing of the
// task's comments.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aerotally/online/CVDBComment.h"
#include "aerotally/online/OnlineDatabase.h"
#include "platform/OleDateTime.h"

class Database;

// The last reference of a text that ends with a sign, its digits and non-digits only.
struct CommentReference {
    char sign = '#';  // '#' a pilot's competition number, '~' a stock phrase's key
    std::string digits;
    std::string after;      // the character that follows the digits, or empty
    std::size_t start = 0;  // byte offset of the sign
    // Bytes replaced: the sign, the digits and the character after them.
    std::size_t Length() const { return 1 + digits.size() + after.size(); }

    // While typing (the text up to the caret) a reference counts once one character follows its
    // number and none after it; a reference followed later by a digit is none.
    static std::optional<CommentReference> Find(std::string_view text, bool typing);
};

// A comment to write: amending the comment of amendKey, or a new one for 0.
struct CommentPost {
    int amendKey = 0;
    int taskKey = 0;
    int eventEk = 0;
    std::string text;  // line breaks as "<br>"
    COleDateTime now;
};

class Commentary {
public:
    static constexpr std::string_view kLocalTable = "tblComment";
    static constexpr int kCommentType = 1;
    static constexpr int kDeletedFlag = 2;
    static constexpr std::string_view kNotFound = "NOTFOUND";
    static constexpr std::string_view kNoQuote = "NOQUOTE";

    explicit Commentary(Database& competition, const MariaDbSettings& timeouts = {});

    // The table the competition's settings name: the online one when commentary goes there and
    // its database opens, else (told "Unable to contact commentary DB. Using local table") the
    // local one.
    void ChooseTable();
    void UseLocalTable();
    bool IsOnline() const { return !m_table.empty(); }
    // The table's name in statements.
    std::string TableName() const { return IsOnline() ? m_table : std::string(kLocalTable); }
    Database& Connection();
    std::unique_ptr<CVDBComment> MakeRecordset();

    // Gives the task the comments of its event written on its day that belong to no task yet.
    int AssignDay(int taskKey, int eventEk, const COleDateTime& day);
    // What stands for the reference: a pilot's name in title case or a stock phrase, followed by
    // the character after the reference; "NOTFOUND" or "NOQUOTE" with the number and that
    // character when there is none. The local table has no stock phrases.
    std::string Resolve(const CommentReference& reference);

    // Progress marks of a post, and the new comment once it is written.
    using Mark = std::function<void(std::string_view)>;
    using Show = std::function<void(const CVDBComment&)>;
    // Amends or adds the comment; DBException when the table refuses it.
    void Save(const CommentPost& post, const Mark& mark, const Show& show);
    // The newest live comment of the task: its key and text.
    struct Stored {
        int key = 0;
        std::string text;
    };
    std::optional<Stored> Newest(int taskKey);
    // Marks the comment deleted; the row stays.
    void MarkDeleted(int key, const COleDateTime& now);

private:
    Database& m_competition;
    OnlineDatabase m_online;
    std::string m_table;
};
