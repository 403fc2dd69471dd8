/*
 * Gives a test a PostgreSQL database and a Redis database of its own on servers listed as
 * KEY=address lines in a file that an environment variable names. openPostgres must succeed before
 * dropPostgresConnections or the destructor has a database to work on, since both reuse the admin
 * address and name it stored. The Redis database is emptied when it is taken and is not cleaned up
 * afterwards.
 */
#include "server/tests/support/TestBackends.h"

#include <hiredis/hiredis.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "server/core/RedisRoomStore.h"

namespace server::test {
namespace {

// Opens a connection for this one statement and closes it again. Send one statement at a time:
// PostgreSQL runs several in one string as a single transaction, and CREATE and DROP DATABASE are
// refused inside one.
bool execAdmin(const std::string& uri, const std::string& sql, std::string& why) {
    PGconn* conn = PQconnectdb(uri.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        // DROP ... IF EXISTS raises a notice when there is nothing to drop, and libpq would print
        // it to stderr.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* res = PQexec(conn, sql.c_str());
        // Commands such as CREATE report COMMAND_OK, while the SELECT that ends connections
        // returns rows.
        ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
        // The message belongs to the result, so it is copied before PQclear.
        if (!ok) why = PQresultErrorMessage(res);
        PQclear(res);
    } else {
        why = PQerrorMessage(conn);
    }
    // libpq needs this call even when the connection failed.
    PQfinish(conn);
    return ok;
}

// Tells apart databases made in one process; the process id in the name tells processes apart.
std::atomic<int> counter{0};

}  // namespace

std::string testServerUri(const char* key) {
    const char* file = std::getenv("OPENCITY_TEST_BACKENDS");
    if (!file) return "";
    std::ifstream in(file);
    std::string line;
    // The '=' keeps a key from matching a longer key that starts the same way.
    std::string prefix = std::string(key) + "=";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "";
}

TestBackends::~TestBackends() {
    std::string why;
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    if (!database_.empty())
        execAdmin(adminUri_, "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)", why);
}

bool TestBackends::openPostgres(std::string& why) {
    adminUri_ = testServerUri("POSTGRES");
    if (adminUri_.empty()) {
        why =
            "no test PostgreSQL server (the ctest fixture server_backends_up starts one when "
            "PostgreSQL is installed)";
        return false;
    }
    // Names made of numbers only: nothing from outside reaches this SQL.
    database_ = "oc_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // A database left by an earlier process with the same id would make CREATE fail, so it goes
    // first.
    if (!execAdmin(adminUri_, "DROP DATABASE IF EXISTS " + database_, why) ||
        !execAdmin(adminUri_, "CREATE DATABASE " + database_, why)) {
        // Leaves the destructor nothing to drop.
        database_.clear();
        return false;
    }
    // Swaps the part after the last '/': ".../postgres" becomes ".../oc_test_4711_0".
    pgUri_ = adminUri_.substr(0, adminUri_.rfind('/') + 1) + database_;
    return true;
}

bool TestBackends::dropPostgresConnections() {
    std::string why;
    return execAdmin(adminUri_,
                     "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_ +
                         "' AND pid <> pg_backend_pid()",
                     why);
}

bool TestBackends::openRedis(std::string& why) {
    std::string uri = testServerUri("REDIS");
    auto address = RedisRoomStore::parseUri(uri);
    if (!address) {
        why =
            "no test Redis server (the ctest fixture server_backends_up starts one when Redis is installed)";
        return false;
    }
    redisContext* ctx = redisConnect(address->host.c_str(), address->port);
    if (!ctx || ctx->err) {
        why = "test Redis does not answer";
        if (ctx) redisFree(ctx);
        return false;
    }
    // Each test takes a database of its own (the fixture starts Redis with 4096 of them).
    auto* next = static_cast<redisReply*>(redisCommand(ctx, "INCR oc-test:next"));
    // Gives 1 to 4095: a count of 4094 gives 4095 and 4095 wraps to 1. Database 0 is never chosen,
    // as the counter lives there and FLUSHDB would erase it.
    long long db = next && next->type == REDIS_REPLY_INTEGER ? 1 + next->integer % 4095 : -1;
    if (next) freeReplyObject(next);
    if (db > 0) {
        const char* argv[] = {"SELECT", nullptr};
        std::string dbText = std::to_string(db);
        argv[1] = dbText.c_str();
        if (auto* r = static_cast<redisReply*>(redisCommandArgv(ctx, 2, argv, nullptr))) freeReplyObject(r);
        if (auto* r = static_cast<redisReply*>(redisCommand(ctx, "FLUSHDB"))) freeReplyObject(r);
    }
    redisFree(ctx);
    if (db <= 0) {
        why = "test Redis refused a database";
        return false;
    }
    redisUri_ = uri + "/" + std::to_string(db);
    return true;
}

}  // namespace server::test
