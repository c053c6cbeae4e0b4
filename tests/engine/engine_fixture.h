#pragma once
// Builds program images by hand and runs sections against a recording host.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace tarvolink::engine::testing {

class RecordingHost : public EngineHost {
public:
    void appendDebugLine(std::string_view line) override { lines.emplace_back(line); }
    void waitMs(uint32_t ms) override { waits.push_back(ms); }
    void stopDebugging() override { ++stops; }
    void showLed(int state) override { leds.push_back(state); }
    uint32_t currentTimeSeconds() override { return 777; }
    void errorReported(int section, int reportedLine, int faultLine) override
    {
        reports.push_back({section, reportedLine, faultLine});
    }

    struct Report {
        int section;
        int reportedLine;
        int faultLine;
        bool operator==(const Report&) const = default;
    };
    std::vector<std::string> lines;
    std::vector<Report> reports;
    std::vector<uint32_t> waits;
    std::vector<int> leds;
    int stops = 0;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : engine(image, vars, flash, host) {}

    // Lays the given section texts into the image, each ended by its NUL.
    void load(std::initializer_list<std::string_view> sections)
    {
        image.bytes.fill('\0');
        size_t at = 0;
        for (std::string_view s : sections) {
            if (at + s.size() > kProgramImageSize) {
                ADD_FAILURE() << "sections do not fit the image";
                return;
            }
            std::memcpy(image.bytes.data() + at, s.data(), s.size());
            at += s.size() + 1;
        }
    }

    // Loads `text` as STARTUP, starts the program and runs it.
    bool start(std::string_view text)
    {
        load({text});
        engine.prepareProgramStart();
        return engine.runSection(STARTUP);
    }

    // Runs `text` as the TIMER section against the current store.
    bool runTimer(std::string_view text)
    {
        load({"", text});
        engine.prepareProgramStart();
        host.lines.clear();
        return engine.runSection(TIMER);
    }

    float num(int slot) const { return vars.number(slot); }
    std::string str(int slot) const { return std::string(vars.string(slot)); }

    ProgramImage image;
    VariableStore vars;
    FlashStore flash;
    RecordingHost host;
    Engine engine;
};

using Lines = std::vector<std::string>;

}  // namespace tarvolink::engine::testing
