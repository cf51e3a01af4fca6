// A thin layer over SQLite's C API for the catalogue: a statement with bound
// parameters, a transaction, and one exception for every failure, caught at
// the catalogue's public calls.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace library::db {

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& text)
        : std::runtime_error(text), code_(code)
    {
    }
    // SQLite's primary result code (SQLITE_CORRUPT, SQLITE_BUSY, ...).
    int code() const { return code_ & 0xff; }

private:
    int code_;
};

[[noreturn]] inline void fail(sqlite3* connection, int code)
{
    throw Error(code, connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
}

// Runs SQL without parameters (schema, pragmas, transaction control).
inline void execute(sqlite3* connection, const char* sql)
{
    const int code = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(connection, code);
}

class Statement {
public:
    Statement(sqlite3* connection, std::string_view sql)
        : connection_(connection)
    {
        const int code = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()),
                                            &statement_, nullptr);
        if (code != SQLITE_OK)
            fail(connection, code);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1.
    Statement& bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Statement& bind(int index, std::string_view text)
    {
        // An empty view may point nowhere, which SQLite would take for NULL.
        check(sqlite3_bind_text(statement_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindNull(int index)
    {
        check(sqlite3_bind_null(statement_, index));
        return *this;
    }

    // True while there is a row to read.
    bool step()
    {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code == SQLITE_DONE)
            return false;
        sqlite3_reset(statement_);
        fail(connection_, code);
    }
    // Runs a statement that gives no row, and makes it ready to run again.
    void run()
    {
        step();
        reset();
    }
    void reset()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string text(int column) const { return std::string(view(column)); }
    // The column's text where SQLite keeps it, until the next step or reset.
    std::string_view view(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                     : std::string_view();
    }

private:
    void check(int code)
    {
        if (code != SQLITE_OK)
            fail(connection_, code);
    }

    sqlite3* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// One read transaction over several statements, unless one is open already:
// each statement run alone takes and lets go of the file's shared lock (two
// system calls) and reads the WAL's index again.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* connection)
        : connection_(sqlite3_get_autocommit(connection) ? connection : nullptr)
    {
        if (connection_)
            execute(connection_, "BEGIN");
    }
    ~ReadTransaction()
    {
        if (connection_)
            sqlite3_exec(connection_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* connection_;
};

// A write transaction, taken at once (BEGIN IMMEDIATE) so that two writers
// queue on the busy timeout instead of failing on a read lock they cannot
// upgrade. Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* connection)
        : connection_(connection)
    {
        execute(connection_, "BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        if (!done_)
            sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        execute(connection_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* connection_;
    bool done_ = false;
};

} // namespace library::db
