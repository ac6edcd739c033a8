// Every `--json` document of arvenzactl on real simulated adapters: each
// carries the schema version, uses only snake_case keys that docs/json.md
// describes, and says the same fact under the same key with the same value
// whichever command prints it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"
#include "temp_folder.h"
#include "util/json_schema.h"

namespace arvenza::testing {
namespace {

using nlohmann::json;

// The keys docs/json.md's key table names (its first column).
std::set<std::string> DocumentedKeys() {
    // A row counts only if it starts with a pipe, a space and a backtick, so prose, the table's
    // heading and its rule line add nothing to the set.
    std::set<std::string> keys;
    std::istringstream doc(ReadWhole(std::string(ARVENZA_SOURCE_DIR) + "/docs/json.md"));
    const std::regex quoted("`([^`]+)`");
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        // The text between the first two pipes: for "| `a` | x |" the second pipe is at 6, so five
        // characters from position 1 are taken, and names quoted in later columns are not counted
        // as documented.
        const std::string first = line.substr(1, line.find('|', 1) - 1);
        // One cell may name several keys, and each quoted one is added. The iterator keeps
        // pointers into the cell's text, so that text has to be a named variable that outlives the
        // loop.
        for (std::sregex_iterator m(first.begin(), first.end(), quoted), end; m != end; ++m) keys.insert((*m)[1]);
    }
    return keys;
}

// Goes down through objects and arrays alike; plain values add nothing. A key met again, at
// whatever depth, keeps its first entry, so the caller checks each distinct key once per document.
void CollectKeys(const json& value, const std::string& where, std::map<std::string, std::string>& keys) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            keys.emplace(key, where);
            CollectKeys(member, where, keys);
        }
    } else if (value.is_array()) {
        for (const auto& member : value) CollectKeys(member, where, keys);
    }
}

// The disks of a `list` tree at any depth, by location.
void CollectListDisks(const json& nodes, std::map<std::string, json>& disks) {
    // A node with a location is kept whole under it, and a node with members is searched further,
    // so the disks of an array inside an array are found too. The map's size is thus the number of
    // distinct locations, which a test below compares with its own count.
    for (const auto& node : nodes) {
        if (node.contains("location")) disks[node["location"]] = node;
        if (node.contains("members")) CollectListDisks(node["members"], disks);
    }
}

// A document that could not be parsed has no entry here, only a line in the failures text. Callers
// that use at() must therefore first require that text to be empty.
struct Documents {
    std::map<std::string, json> byCommand;
    std::string failures;
};

// Returns a value, so the fatal ASSERT_ macros, which need a void function, cannot be used inside;
// problems are gathered as text for the caller to check.
Documents ReadAllDocuments(const SimAdapterFixture& sim, const TempFolder& folder) {
    const std::string settings = folder.File("settings.reg");
    const std::string log = folder.File("raid.log");
    // Takes its arguments by value, so the global options go in front of a copy and the command
    // table below stays as it is. The zone is fixed to keep the machine's own out of the printed
    // times.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1", "TZ=UTC"});
    };
    // The log file is set before the entry is added, so the entry goes to this folder's log and
    // the `log` document has one whose keys can be checked.
    run({"settings", "set", "LogFile", log});
    run({"log", "add", "W", "a warning for the log"});
    // A sorted map, so the commands run by name, from `check` to `transfer-mode`, not in the order
    // written here.
    const std::map<std::string, std::vector<std::string>> commands = {
        {"list", {"list", "--json"}},
        {"controllers", {"controllers", "--json"}},
        {"status", {"status", "--json"}},
        {"check", {"check", "--json"}},
        {"transfer-mode", {"transfer-mode", "1:1:1", "--json"}},
        {"log", {"log", "--json"}},
        {"settings", {"settings", "show", "--json"}},
    };
    Documents documents;
    const ProgramRun text = run({"settings", "show"});
    if (!text.out.ends_with("\n")) documents.failures += "settings show: no line end at the end\n";
    for (const auto& [name, args] : commands) {
        // The exit code is not looked at here: `check` ends with 1 when it finds a broken array,
        // as a test below requires, and its document still has to be complete.
        const ProgramRun r = run(args);
        if (!r.out.ends_with("\n")) documents.failures += name + ": no line end after the document\n";
        try {
            documents.byCommand[name] = json::parse(r.out);
        } catch (const json::exception& e) {
            documents.failures += name + ": not JSON (" + e.what() + "): " + r.out + r.err + "\n";
        }
    }
    return documents;
}

TEST(JsonKeysCliTest, EveryDocumentHasTheVersionAndOnlyDocumentedSnakeCaseKeys) {
    ASSERT_TRUE(ArvenzactlBuilt());
    const std::set<std::string> documented = DocumentedKeys();
    // Without this stop, a table that is missing or laid out otherwise would give an empty set and
    // report every key of every document.
    ASSERT_TRUE(documented.count("schema_version")) << "docs/json.md has no key table";
    const std::string docText = ReadWhole(std::string(ARVENZA_SOURCE_DIR) + "/docs/json.md");
    // Ties the documentation to the constant: raising kJsonSchemaVersion fails here until the
    // number in docs/json.md is raised as well.
    EXPECT_NE(docText.find("`schema_version` (now `" + std::to_string(kJsonSchemaVersion) + "`)"), std::string::npos)
        << "docs/json.md names another schema version";
    // Matched against the whole key: "state_code" passes, while "stateCode", "_state" and
    // "state__code" do not.
    const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");

    // Each preset gets its own adapter and folder, so settings and log entries of one do not show
    // up in the documents of the next.
    for (const char* preset : {"mirror", "degraded", "raid01", "demo"}) {
        SCOPED_TRACE(preset);
        SimAdapterFixture sim(preset, "4M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        TempFolder folder;
        const Documents documents = ReadAllDocuments(sim, folder);
        EXPECT_EQ(documents.failures, "");
        for (const auto& [command, document] : documents.byCommand) {
            SCOPED_TRACE(command);
            ASSERT_TRUE(document.is_object());
            // A missing version reads as -1 and fails as a plain mismatch. value() throws on
            // anything but an object, which is why the type is required first.
            EXPECT_EQ(document.value("schema_version", -1), kJsonSchemaVersion);
            std::map<std::string, std::string> keys;
            CollectKeys(document, command, keys);
            for (const auto& [key, where] : keys) {
                EXPECT_TRUE(std::regex_match(key, snake)) << "not snake_case: " << key;
                EXPECT_TRUE(documented.count(key)) << "not in docs/json.md: " << key;
            }
        }
    }
}

TEST(JsonKeysCliTest, TheSameFactHasTheSameKeyAndValueInListControllersAndStatus) {
    ASSERT_TRUE(ArvenzactlBuilt());
    for (const char* preset : {"mirror", "degraded", "raid01"}) {
        SCOPED_TRACE(preset);
        SimAdapterFixture sim(preset, "4M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        TempFolder folder;
        const Documents d = ReadAllDocuments(sim, folder);
        // Fatal, because the at() calls below would throw for a document that was not read.
        ASSERT_EQ(d.failures, "");
        const json& list = d.byCommand.at("list");
        const json& status = d.byCommand.at("status");
        const json& controllers = d.byCommand.at("controllers");

        std::map<std::string, json> listDisks;
        CollectListDisks(list.at("devices"), listDisks);
        ASSERT_FALSE(listDisks.empty());

        // Every disk of the Controller tree reads as in the Array tree.
        int compared = 0;
        for (const auto& controller : controllers.at("controllers"))
            for (const auto& channel : controller.at("channels"))
                for (const auto& device : channel.at("devices")) {
                    const std::string location = device.at("location");
                    SCOPED_TRACE(location);
                    // Must come before the lookup by operator[], which would add an empty entry
                    // for an unknown location and so also change the size compared at the end.
                    ASSERT_TRUE(listDisks.count(location)) << "a disk `list` does not show";
                    const json& disk = listDisks[location];
                    // A key missing on one side reads as null and fails against a real value;
                    // missing on both sides, it counts as equal, so a key that a disk has in
                    // neither document is no error.
                    for (const char* key :
                         {"type", "state", "state_code", "state_text", "capacity_sectors", "capacity"})
                        EXPECT_EQ(disk.value(key, json()), device.value(key, json())) << key;
                    ++compared;
                }
        // The lookup above shows that `list` has each of these disks; the equal count shows the
        // other direction, since a disk that only `list` has would leave this number too small.
        EXPECT_EQ(compared, static_cast<int>(listDisks.size()));

        // Every array and member of `status` reads as in `list`.
        ASSERT_FALSE(status.at("arrays").empty());
        for (const auto& array : status.at("arrays")) {
            const std::string name = array.at("array_name");
            SCOPED_TRACE(name);
            // Only the top level of the list is searched, so an array that is merely a member of
            // another is not matched. The pointer stays valid because it points into the document
            // held by `d`.
            const json* node = nullptr;
            for (const auto& top : list.at("devices"))
                if (top.value("array_name", "") == name) node = &top;
            ASSERT_NE(node, nullptr) << "an array `list` does not name";
            for (const char* key : {"type", "state", "state_code", "capacity_sectors"})
                EXPECT_EQ(node->value(key, json()), array.value(key, json())) << key;
            for (const auto& member : array.at("members")) {
                const std::string location = member.at("location");
                SCOPED_TRACE(location);
                ASSERT_TRUE(listDisks.count(location));
                for (const char* key : {"state", "state_code", "spare"})
                    EXPECT_EQ(listDisks[location].value(key, json()), member.value(key, json())) << key;
            }
        }
    }
}

// `controllers --json` is written as it is read, never held whole: its
// bytes are still those every other document is printed in (indent, key
// order, escapes), for disks alike and unlike, a failed one, a CD-ROM, and
// a model text that needs escapes.
TEST(JsonKeysCliTest, TheStreamedControllerTreeIsPrintedAsEveryOtherDocument) {
    ASSERT_TRUE(ArvenzactlBuilt());
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Both changes are made before the state file's text is read, so that writing the edited text
    // back does not undo them.
    ASSERT_EQ(sim.RunTool({"set-transfer", "1:1:2", "pio", "3"}), 0);
    ASSERT_EQ(sim.RunTool({"fail", "1:2:1"}), 0);
    const std::string state = sim.folder() + "/adapter.json";
    std::string text = ReadWhole(state);
    const size_t model = text.find("\"KESTRAN KD-3240AT\"");
    ASSERT_NE(model, std::string::npos);
    // 19 is the length of the model with its two quotes. The new text is itself JSON source: once
    // read, the model is a K, a quote, an S, a space, a backslash, a space and an accented e.
    text.replace(model, 19, "\"K\\\"S \\\\ \u00e9\"");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // arvenzactl opens the file.
    std::ofstream(state, std::ios::binary | std::ios::trunc) << text;
    TempFolder folder;
    const ProgramRun run = RunArvenzactl(folder, {"--adapter", sim.folder(), "controllers", "--json"}, {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json document = json::parse(run.out);
    // nlohmann::json keeps the keys of an object sorted, so the streamed text has to write them in
    // that order as well. A key written twice would also show, as parsing keeps just one.
    EXPECT_EQ(run.out, JsonDocumentText(document));
    // The quote and the backslash come out escaped, the accented letter as its own UTF-8 bytes.
    EXPECT_NE(run.out.find("K\\\"S \\\\ \u00e9"), std::string::npos) << "the edited model is not listed";
    // Each device adds 0 or 1. The type is tested first, so the transfer modes, for which at()
    // would throw if absent, are asked of hard disks only.
    int disks = 0;
    for (const auto& controller : document.at("controllers"))
        for (const auto& channel : controller.at("channels"))
            for (const auto& device : channel.at("devices"))
                disks += device.at("type") == "Hard Disk" && device.at("transfer_modes").size() > 1;
    EXPECT_EQ(disks, 4);
}

// `check --json` names what it found as `list` does, keeps its messages and
// questions off stdout, and says what it deleted.
TEST(JsonKeysCliTest, CheckNamesTheArraysItFoundAsListDoes) {
    ASSERT_TRUE(ArvenzactlBuilt());
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    TempFolder folder;
    const std::string settings = folder.File("settings.reg");
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1"});
    };
    ASSERT_EQ(run({"settings", "set", "LogFile", folder.File("raid.log")}).exitCode, 0);
    // Gives null when no top-level array has the name, which is how the last case sees that the
    // array is gone.
    const auto listed = [&] {
        const json list = json::parse(run({"list", "--json"}).out);
        for (const auto& node : list.at("devices"))
            if (node.value("array_name", "") == "RAID_1_0") return node;
        return json();
    };
    struct Case {
        const char* state;
        std::vector<std::string> args;
        const char* found;   // the list it is reported in
        bool deleted;
    };
    // The order matters: the deleting case comes last because it removes the array the others
    // need. The case before it shows that a disabled array is reported but kept when deletion is
    // not asked for.
    for (const Case& c : {Case{"critical", {"check", "--json"}, "broken", false},
                          Case{"disabled", {"check", "--json"}, "unavailable", false},
                          Case{"disabled", {"check", "--json", "--delete-unavailable", "--yes"}, "unavailable", true}}) {
        SCOPED_TRACE(std::string(c.state) + " " + c.args.back());
        ASSERT_EQ(sim.RunTool({"set-state", "RAID_1_0", c.state}), 0);
        // Read before `check` runs, since in the last case there is nothing left to compare with
        // afterwards.
        const json before = listed();
        const ProgramRun r = run(c.args);
        // With exceptions off, bad text gives a discarded value, and the assertion below can print
        // what was written instead.
        const json document = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << r.out;
        EXPECT_EQ(document.value("schema_version", -1), kJsonSchemaVersion);
        // A deletion leaves nothing to complain about, so the document is clean and the exit code
        // is 0; a finding that stays gives false and 1.
        EXPECT_EQ(document["clean"], c.deleted);
        EXPECT_EQ(r.exitCode, c.deleted ? 0 : 1);
        ASSERT_EQ(document[c.found].size(), 1u) << r.out;
        const json& found = document[c.found][0];
        for (const char* key : {"array_name", "type", "state", "state_code"})
            EXPECT_EQ(found.value(key, json()), before.value(key, json())) << key;
        if (std::string(c.found) == "unavailable") EXPECT_EQ(found["deleted"], c.deleted);
        if (c.deleted) {
            EXPECT_NE(r.err.find("is deleted"), std::string::npos) << "the deletion's message, on stderr: " << r.err;
            EXPECT_TRUE(listed().is_null()) << "deleted";
        }
    }
}

TEST(JsonKeysCliTest, SettingsKeysAreAcceptedBySettingsSet) {
    ASSERT_TRUE(ArvenzactlBuilt());
    TempFolder folder;
    const std::string settings = folder.File("settings.reg");
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings});
        return RunArvenzactl(folder, args);
    };
    // The keys are fed back to `set` exactly as `show` prints them, so a setting added to the
    // document is covered here without changing the test.
    const json before = json::parse(run({"settings", "show", "--json"}).out);
    for (const auto& [key, value] : before.items()) {
        // Skips the numbers, such as the schema version and file_size, and "file", which is the
        // path of the settings file and not a setting.
        if (!value.is_string() || key == "file") continue;
        SCOPED_TRACE(key);
        // These two settings refuse arbitrary text, so each gets a value it takes.
        const std::string wanted = key == "send" ? "1" : key == "security" ? "starttls" : "";
        const ProgramRun set = run({"settings", "set", key, wanted});
        EXPECT_EQ(set.exitCode, 0) << set.err;
    }
    // The underscore form is accepted, but a hyphen in its place makes the name unknown, a usage
    // error with exit code 2.
    const ProgramRun unknown = run({"settings", "set", "log-file", "x"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown setting \"log-file\""), std::string::npos) << unknown.err;
    const json after = json::parse(run({"settings", "show", "--json"}).out);
    EXPECT_EQ(after["send"], "1");
    EXPECT_EQ(after["security"], "starttls");
}

}  // namespace
}  // namespace arvenza::testing
