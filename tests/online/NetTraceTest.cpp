/*
 * Runs the network trace writer in a test harness and reads back the file it leaves. The world
 * grows between frames: first nothing, then the own car, then two remote cars from one server
 * answer. Since the trace is written from a frame hook, the order of scene changes and h.frames(1)
 * calls decides what each line holds. A second test covers a file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/MPPlayer.h"
#include "game/online/NetTrace.h"
#include "game/online/PlayerGameObject.h"
#include "tests/online/RemoteTemplate.h"
#include "tests/support/Harness.h"

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '\t')) out.push_back(f);
    // getline gives no last piece when a line ends in a tab, so the empty last column is added
    // here: two values and three empty positions must count as 5 fields, not 4.
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

TEST(NetTraceTest, OneLinePerFrameWithTheLocalAndEveryRemoteCar) {
    testing_support::Harness h;
    const auto path =
        std::filesystem::temp_directory_path() / ("net_trace_test_" + std::to_string(::getpid()));
    NetTrace trace;
    ASSERT_TRUE(trace.open(path));
    auto hook = h->addFrameHook([&] { trace.writeFrame(); });
    h.frames(1);  // no car, no session yet: the position fields are empty

    auto* session = engine::GameObject::create("Online")->addComponent<CoolMultiplayerManager>();
    session->_playerPrefab = testing_support::remotePlayerTemplate();
    auto* car = engine::GameObject::create("Car");
    car->transform().setPosition({1.5f, 0.25f, -3});
    car->addComponent<PlayerGameObject>();
    h.frames(1);
    session->JoinRoomResult();
    // Positions travel in hundredths, so 1000 is traced as 10.000 and -500 as -5.000.
    session->UpdateFromServer("7%bo\tb|0|-1|1%1|1000|0|2000|0_&#8%ann|0|-1|1%1|-500|100|0|0_&");
    h.frames(1);
    trace.close();

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::filesystem::remove(path);
    // One heading plus a line for each of the three frames.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("frame\ttime\tx\ty\tz", 0), 0u);
    EXPECT_EQ(fields(lines[1]).size(), 5u);
    EXPECT_EQ(fields(lines[1])[2], "");
    const auto second = fields(lines[2]);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[2], "1.500");
    EXPECT_EQ(second[4], "-3.000");
    const auto third = fields(lines[3]);
    // Five own columns, then name, x, y and z for each remote car: 5 + 2 * 4 = 13.
    ASSERT_EQ(third.size(), 13u);
    EXPECT_EQ(std::stoi(third[0]) - std::stoi(second[0]), 1);
    EXPECT_GT(std::stod(third[1]), std::stod(second[1]));
    EXPECT_EQ(third[5], "bo b");  // a tab in a nickname would shift every column after it
    EXPECT_EQ(third[6], "10.000");
    EXPECT_EQ(third[8], "20.000");
    EXPECT_EQ(third[9], "ann");
    EXPECT_EQ(third[10], "-5.000");
}

TEST(NetTraceTest, AFileThatCannotBeOpenedIsLogged) {
    testing_support::Harness h;
    NetTrace trace;
    EXPECT_FALSE(trace.open("/nonexistent-dir/trace.tsv"));
    EXPECT_TRUE(h.loggedError("Cannot write the network trace"));
    trace.writeFrame();  // closed: nothing happens
}

}  // namespace
