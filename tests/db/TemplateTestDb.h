/*
 * Gives each test a private SQLite database that starts as a copy made by CopyNewCompetitionFile
 * and lives in its own temporary folder. The constructor copies first and then opens, so the
 * handle is ready once construction succeeds. Statements go through Exec or TryExec, and query
 * results come back through Rows, Value or Number. The helpers share the one connection, so
 * settings and open transactions carry over from call to call.
 */
#pragma once
// A new competition file in a temporary folder, opened with the SQLite C API.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TemplateCopy.h"

class TemplateTestDb {
public:
    TemplateTestDb()
    {
        CopyNewCompetitionFile(Path());
        // Without SQLITE_OPEN_CREATE a missing copy makes the open fail instead of yielding an
        // empty database.
        if (sqlite3_open_v2(Path().c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the new competition file");
        // SQLite keeps this setting per connection, so another connection to the same file must
        // switch it on itself.
        Exec("PRAGMA foreign_keys = ON");
    }
    // The body runs before m_dir is destroyed, so the connection is closed while the folder object
    // still exists.
    ~TemplateTestDb() { sqlite3_close_v2(m_db); }
    TemplateTestDb(const TemplateTestDb&) = delete;
    TemplateTestDb& operator=(const TemplateTestDb&) = delete;

    std::filesystem::path Path() const { return m_dir / "comp.aer"; }
    sqlite3* Handle() const { return m_db; }

    // Runs statements; returns SQLite's error message, empty on success.
    std::string TryExec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return {};
        std::string text = message ? message : "error";
        sqlite3_free(message);
        return text;
    }
    // ASSERT_EQ returns from this function only: the test is marked failed, but its caller carries
    // on with the next line.
    void Exec(const std::string& sql)
    {
        std::string error = TryExec(sql);
        ASSERT_EQ(error, "") << sql;
    }

    // The rows of a query, every value as text ("NULL" for null).
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                // The text belongs to SQLite and lasts only until the next step or finalize, hence
                // the copy into a string. A null pointer stands for SQL null.
                row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    // The first column of the first row, or "none" without rows.
    std::string Value(const std::string& sql)
    {
        auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? "none" : rows[0][0];
    }
    // A failed prepare or an empty result records a test failure and returns -1; a null column
    // reads as 0.
    double Number(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        double value = -1;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_double(stmt, 0);
        else
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
        sqlite3_finalize(stmt);
        return value;
    }

private:
    TempDir m_dir;
    sqlite3* m_db = nullptr;
};
