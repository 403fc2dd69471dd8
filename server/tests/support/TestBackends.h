#pragma once
#include <optional>
#include <string>

namespace server::test {

// The shared back ends for one test: a database of its own on the test PostgreSQL server and a
// Redis database of its own, both emptied. They come from the servers the ctest fixture
// `server_backends_up` started (server/tests/backends.sh); without them `why` says what is missing
// and the caller skips.
class TestBackends {
public:
    TestBackends() = default;
    ~TestBackends();
    TestBackends(const TestBackends&) = delete;
    TestBackends& operator=(const TestBackends&) = delete;

    bool openPostgres(std::string& why);
    bool openRedis(std::string& why);
    const std::string& postgresUri() const { return pgUri_; }
    const std::string& redisUri() const { return redisUri_; }

    // Ends every connection of this test's database, as a restart of PostgreSQL would.
    bool dropPostgresConnections();

private:
    std::string adminUri_;  // the server's "postgres" database
    std::string database_;
    std::string pgUri_;
    std::string redisUri_;
};

// "postgresql://..." and "redis://..." of the running test servers, from the file the fixture
// wrote; empty when there is none.
std::string testServerUri(const char* key);

}  // namespace server::test
