// log, log add, mail-test, settings show|set: the event log, the alert
// mail and the settings from the command line, through the same reader,
// writer and validation the console uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "cli_context.h"
#include "listing_output.h"
#include "mail/send_mail.h"
#include "mail/test_alert.h"
#include "monitor/event_log.h"
#include "monitor/event_log_format.h"
#include "monitor/event_log_reader.h"
#include "monitor/log_filter_options.h"
#include "monitor/log_record_time.h"
#include "settings/console_settings.h"
#include "settings/settings_location.h"
#include "util/format.h"
#include "util/json_plain_text.h"
#include "util/json_schema.h"
#include "util/utf8_text.h"

namespace arvenza::cli {

namespace {


// Shows and extends the event log, sends a test alert mail, and shows or changes the settings, all
// from the command line. RegisterLogCommands ties options to shared storage and leaves the chosen
// command in context.action; main runs it once parsing has succeeded. The commands get their
// configuration through LoadSettings, which falls back to defaults with a warning, though a log
// listing given a file of its own skips that step. Listings go to stdout through a ListingOutput
// and diagnostics to stderr, and the value a command returns becomes the exit code.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps the backend next to the parsed values because some callers need more than the values:
// ShowSettings reads the stored entries again to explain ignored ones, and SetSetting writes
// through the same backend. The unique_ptr makes the struct movable but not copyable.
struct LoadedSettings {
    std::string path;
    std::unique_ptr<SettingsBackend> backend;
    ConsoleSettings values;
    std::string error;  // why the file could not be read; defaults apply
};

// A read error is printed here but does not end the command: the caller still gets usable values.
// Callers that care look at `error` afterwards, as ShowSettings does for its notes and its exit
// code.
LoadedSettings LoadSettings(const CliContext& context) {
    LoadedSettings loaded;
    loaded.path = ResolveSettingsPath(context.settingsFile);
    loaded.backend = OpenSettingsBackend(loaded.path);
    loaded.values = ReadConsoleSettings(*loaded.backend, DefaultLogFilePath(), loaded.error);
    if (!loaded.error.empty())
        std::fprintf(stderr, "arvenzactl: %s\narvenzactl: using the default settings\n", loaded.error.c_str());
    return loaded;
}

// ---- log -------------------------------------------------------------

// The JSON listing's fixed texts around an entry's values; the keys and
// the layout are those JsonDocumentText would print.
struct JsonEntryLayout {
    // These strings must stay declared above the FixedPiece members. Members are initialised in
    // declaration order, and the pieces below, KindAndLine included, are joined from these texts
    // while the object is being built.
    std::string start = Format("\n    {\n      \"%s\": ", json_key::kDescription);
    std::string kind = Format(",\n      \"%s\": ", json_key::kKind);
    std::string line = Format(",\n      \"%s\": ", json_key::kLine);
    std::string time = Format(",\n      \"%s\": ", json_key::kTime);
    std::string iso = Format(",\n      \"%s\": ", json_key::kTimeIso8601);
    std::string end = "\n    }";

    // The same joined with the quotes around the string values and the
    // kind's word, for entries whose texts need no escaping.
    FixedPiece firstBeforeDescription{start + '"'};
    // Differs from the first entry's piece only by the leading comma, so the separator is written
    // with the entry that follows it and no comma is left after the last one.
    FixedPiece beforeDescription{',' + start + '"'};
    // Indexed by the numeric value of LogRecordKind in KindAndLineOf, so the order here has to
    // match the enum's values. A new kind needs its own element in the matching place.
    std::array<FixedPiece, kLogRecordKinds> kindAndLine{KindAndLine(LogRecordKind::Regular),
                                                        KindAndLine(LogRecordKind::Warning),
                                                        KindAndLine(LogRecordKind::Critical)};
    FixedPiece beforeTime{time + '"'};
    // Opens with the quote that closes the time value and ends with the one that opens the ISO
    // value; beforeTime and afterIso hold the outer two quotes.
    FixedPiece beforeIso{'"' + iso + '"'};
    FixedPiece afterIso{'"' + end};

    // No range check: `k` must be one of the kinds the array was built for.
    const FixedPiece& KindAndLineOf(LogRecordKind k) const { return kindAndLine[static_cast<size_t>(k)]; }

private:
    // Joins the closing quote of the description, the kind with its word, and the key of the line
    // number. The number follows unquoted, so the piece ends without a quote.
    FixedPiece KindAndLine(LogRecordKind k) const {
        return FixedPiece('"' + kind + '"' + LogRecordKindWord(k) + '"' + line);
    }
};

// One entry of the JSON listing, after a comma unless it is the first.
// Entries of plain text, nearly all, are checked and copied in one pass
// into the room for them; the others are written a value at a time.
void PutJsonEntry(ListingOutput& out, const JsonEntryLayout& layout, const LogRecord& record,
                  const Iso8601Text& iso, bool first) {
    const FixedPiece& start = first ? layout.firstBeforeDescription : layout.beforeDescription;
    const FixedPiece& kindAndLine = layout.KindAndLineOf(record.kind);
    // An upper bound for the fast path: fixed pieces, both texts at their unescaped size, the
    // widest number, and the whole iso.text array rather than iso.length, because the memcpy below
    // writes the whole array. Any piece added to the fast path must be added to this sum as well.
    const size_t bytes = start.size() + record.description.size() + kindAndLine.size() + kNumberBytes +
                         layout.beforeTime.size() + record.timeText.size() + layout.beforeIso.size() +
                         sizeof iso.text + layout.afterIso.size() + kPieceSlackBytes;
    if (char* at = out.Room(bytes)) {
        // A null result means the text needs escaping. Nothing has been committed by then, so what
        // was already copied into the room is dropped and the entry is written again from its
        // start by the slower path below.
        at = CopyPlainJsonText(start.PutAt(at), record.description);
        if (at) {
            at = PutNumber(kindAndLine.PutAt(at), record.lineNumber);
            at = CopyPlainJsonText(layout.beforeTime.PutAt(at), record.timeText);
        }
        if (at) {
            // The text is ISO 8601, plain; copied whole by its constant size.
            at = layout.beforeIso.PutAt(at);
            std::memcpy(at, iso.text, sizeof iso.text);
            // Continues at iso.length, not at the array's end, so the closing piece overwrites the
            // surplus bytes of the constant-size copy. Commit is the step that makes the entry
            // part of the output.
            out.Commit(layout.afterIso.PutAt(at + iso.length));
            return;
        }
    }
    // Reached when there was no room for the entry or one of its texts needs escaping. The output
    // must be the same as on the fast path, so a change to the layout has to keep both in step.
    if (!first) out.Put(',');
    out.Put(layout.start);
    out.PutJsonString(record.description);
    out.Put(layout.kind);
    out.PutJsonString(LogRecordKindWord(record.kind));
    out.Put(layout.line);
    out.PutNumber(record.lineNumber);
    out.Put(layout.time);
    out.PutJsonString(record.timeText);
    out.Put(layout.iso);
    out.PutJsonString(iso.view());
    out.Put(layout.end);
}

// One line of the text listing: the saved word, the time, the text.
void PutTextEntry(ListingOutput& out, const LogRecord& record) {
    // The fields are separated by TABs and written without escaping. That keeps one record on one
    // line only as long as they hold no TAB or line break, which AddLogEntry enforces for the text
    // it accepts.
    const std::string_view word = LogRecordKindSavedWord(record.kind);
    constexpr size_t kSeparators = 3;  // two TABs and the line end
    // The exact size of the line. With a word of 1 byte, a time of 19 and a description of 10, it
    // is 1 + 19 + 10 + 3 = 33 bytes.
    const size_t bytes = word.size() + record.timeText.size() + record.description.size() + kSeparators;
    if (char* at = out.Room(bytes)) {
        // Writes the same bytes as the separate Put calls below, but straight into the reserved
        // room; those calls serve when Room returns null.
        at = PutText(at, word);
        *at++ = '\t';
        at = PutText(at, record.timeText);
        *at++ = '\t';
        at = PutText(at, record.description);
        *at++ = '\n';
        out.Commit(at);
        return;
    }
    out.Put(word);
    out.Put('\t');
    out.Put(record.timeText);
    out.Put('\t');
    out.Put(record.description);
    out.Put('\n');
}

// Filled by the option parser. An empty `file` stands for the configured log; the kinds and the
// two time limits are handed to BuildLogFilter as typed.
struct LogOptions {
    std::vector<std::string> kinds;
    std::string since, until, file;
    bool json = false;
};

// Exits with kExitOk even when the log does not exist: the text form says so on stderr, the JSON
// form in its own key. Only a damaged line or a failed read makes the command fail, and the
// entries read up to then have already been printed.
int ShowLog(const CliContext& context, const LogOptions& options) {
    LogFilter filter;
    std::string error;
    // Checked before the settings or the log are touched, so a mistyped kind or time ends as a
    // usage error with nothing on stdout.
    if (!BuildLogFilter(options.kinds, options.since, options.until, filter, error)) {
        std::fprintf(stderr, "arvenzactl: %s\n", error.c_str());
        return kExitUsage;
    }

    // With a file given, the settings are not loaded at all, so unreadable settings neither matter
    // nor cause a warning.
    const std::string path = options.file.empty() ? LoadSettings(context).values.logFilePath : options.file;
    // Records go out as they are read: memory stays flat however long the log.
    LogScanSummary result;
    ListingOutput out;
    if (options.json) {
        // Streamed by hand rather than built as one document.
        namespace key = json_key;
        // Built once for the whole listing, so the keys are formatted a single time and not per
        // entry.
        const JsonEntryLayout layout;
        LogRecordIso8601Writer iso;
        out.Put(Format("{\n  \"%s\": ", key::kFile));
        out.PutJsonString(path);
        out.Put(Format(",\n  \"%s\": [", key::kEntries));
        // Serves twice: it suppresses the comma before the first entry, and after the scan it
        // tells whether there was an entry at all.
        bool first = true;
        result = ScanLogFile(path, filter, [&](const LogRecord& record) {
            PutJsonEntry(out, layout, record, iso.Of(record), first);
            first = false;
            return true;
        });
        // With no entries the bracket closes right behind the opening one, giving `[]`; otherwise
        // it goes on a line of its own.
        out.Put(first ? "],\n" : "\n  ],\n");
        // These keys come after the entries because their values are known only once the scan has
        // ended. The document is therefore complete and closed even for a missing or damaged log.
        out.Put(Format("  \"%s\": %s,\n", key::kExists, result.opened ? "true" : "false"));
        if (result.damagedLine)
            out.Put(Format("  \"%s\": %d,\n", key::kDamagedLine, result.damagedLine));
        else
            out.Put(Format("  \"%s\": null,\n", key::kDamagedLine));
        out.Put(Format("  \"%s\": %s,\n", key::kReadFailed, result.readFailed ? "true" : "false"));
        out.Put(Format("  \"%s\": %d\n}\n", key::kSchemaVersion, kJsonSchemaVersion));
    } else {
        result = ScanLogFile(path, filter, [&out](const LogRecord& record) {
            PutTextEntry(out, record);
            return true;
        });
        // Sends out the buffered listing before anything is written to stderr, so that the two
        // streams appear in order on a terminal.
        out.Flush();
        if (!result.opened) std::fprintf(stderr, "arvenzactl: there is no log file at %s\n", path.c_str());
    }
    // The JSON branch has not flushed yet, and its text must be out before the messages below.
    out.Flush();
    // Zero means that no damaged line was found, so line numbers count from 1.
    if (result.damagedLine) {
        std::fprintf(stderr, "arvenzactl: the log file %s is damaged at line %d; the entries after it are not shown\n",
                     path.c_str(), result.damagedLine);
        return kExitFailure;
    }
    if (result.readFailed) {
        std::fprintf(stderr, "arvenzactl: the log file %s could not be read to its end\n", path.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// Remembers how the alert mail went, so the command can tell the user.
class ReportingTransport : public MailTransport {
public:
    // Passes through Deliver, so a mail is recorded whichever of the two entry points is used. The
    // last field of the request stays empty here.
    bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                  const std::string& subject, const std::string& body) override {
        return Deliver({server, senderName, recipient, subject, body, {}}).delivered;
    }
    // Keeps a copy of the result besides returning it. A second mail would replace the first
    // result; AddLogEntry writes a single entry and reads the members after WaitForMail.
    MailDelivery Deliver(const MailRequest& request) override {
        attempted = true;
        delivery = DeliverMail(request);
        return delivery;
    }
    // Tells "no mail was tried" from "the mail failed". While it is false, `delivery` is only a
    // default value and says nothing.
    bool attempted = false;
    MailDelivery delivery;
};

// The exit code depends on the log entry alone: an alert mail that fails is reported on stderr,
// but the command still succeeds when the entry was written.
int AddLogEntry(const CliContext& context, const std::string& kindWord, const std::string& text) {
    // Accepts the letter or the full word in any case, so `W`, `w` and `Warning` all choose
    // kLetterWarning. The message below still quotes the word as it was typed.
    const std::string w = Lower(kindWord);
    char letter;
    if (w == "i" || w == "regular")
        letter = kLetterInformation;
    else if (w == "w" || w == "warning")
        letter = kLetterWarning;
    else if (w == "e" || w == "critical")
        letter = kLetterError;
    else {
        std::fprintf(stderr, "arvenzactl: unknown kind \"%s\" (use I, W or E)\n", kindWord.c_str());
        return kExitUsage;
    }
    // TAB separates the fields of an entry and a line break ends it, so either one inside the text
    // would be read back as structure.
    if (text.find_first_of("\t\r\n") != std::string::npos) {
        std::fprintf(stderr, "arvenzactl: the text must not hold a TAB or a line break (it would damage the log)\n");
        return kExitUsage;
    }
    const LoadedSettings settings = LoadSettings(context);
    const std::string& path = settings.values.logFilePath;

    // Declared before the log that uses it, so it is destroyed after it.
    ReportingTransport transport;
    EventLog log(transport);
    log.ApplySettings(settings.values);
    // The writer drops entries it cannot write; a command line says so.
    int writeError = 0;
    // The result of WriteEntry says only that writing failed; the handler supplies the error
    // number that strerror turns into words.
    log.SetWriteFailureHandler([&writeError](const std::string&, int error) { writeError = error; });
    const LogWriteResult written = log.WriteEntry(letter, text);
    if (written == LogWriteResult::NotOpened)
        std::fprintf(stderr, "arvenzactl: cannot write the log file %s\n", path.c_str());
    else if (written == LogWriteResult::WriteFailed)
        std::fprintf(stderr, "arvenzactl: the entry was not written to %s: %s\n", path.c_str(),
                     std::strerror(writeError));
    // The mail goes out beside the writer; a command waits to tell how it went.
    log.WaitForMail();
    if (transport.attempted && !transport.delivery.delivered) {
        std::fprintf(stderr, "arvenzactl: the alert mail to %s was not sent: %s\n",
                     settings.values.mailRecipient.c_str(), PrintableLine(transport.delivery.failure).c_str());
        if (!transport.delivery.lastReply.empty())
            std::fprintf(stderr, "arvenzactl: the server's last reply: %s\n",
                         PrintableLine(transport.delivery.lastReply).c_str());
    }
    return written == LogWriteResult::Written ? kExitOk : kExitFailure;
}

// ---- mail-test -------------------------------------------------------

int MailTest(const CliContext& context) {
    const LoadedSettings settings = LoadSettings(context);
    const ConsoleSettings& s = settings.values;
    // Holds the names of the settings that are empty. Without a server and a recipient there is
    // nothing to try, so the command stops here and names the setting to fill in.
    const auto missing = MissingMailSettings(s.smtpServer, s.mailRecipient);
    if (!missing.empty()) {
        std::fprintf(stderr, "arvenzactl: mail is not set up:");
        // Builds one line out of several parts: an entry ends with ";" unless it is the last,
        // which ends the line. A missing server is hinted as HOST[:PORT], anything else as
        // ADDRESS.
        for (const char* name : missing)
            std::fprintf(stderr, " \"%s\" is empty (arvenzactl settings set %s %s)%s", name, name,
                         std::string(name) == kSettingServer ? "HOST[:PORT]" : "ADDRESS",
                         name == missing.back() ? "\n" : ";");
        return kExitFailure;
    }
    // Not an error: testing the connection before alerts are switched on is allowed, and the
    // stored setting stays as it is.
    if (!s.mailEnabled)
        std::fprintf(stderr, "arvenzactl: note: alert mail is off (\"Send\" is not 1); sending the test anyway\n");
    const MailDelivery delivery =
        SendTestAlert(TestAlertSource::CommandLine, s.smtpServer, s.mailRecipient, s.mailOptions, std::time(nullptr));
    if (!delivery.delivered) {
        // What the server said is cleaned as for the log: it reaches a terminal.
        std::fprintf(stderr, "arvenzactl: the test mail to %s through %s failed: %s\n", s.mailRecipient.c_str(),
                     s.smtpServer.c_str(), PrintableLine(delivery.failure).c_str());
        if (!delivery.lastReply.empty())
            std::fprintf(stderr, "arvenzactl: the server's last reply: %s\n", PrintableLine(delivery.lastReply).c_str());
        // Offered only after a failure, since a missing sender is no problem where the server
        // accepts the default address.
        if (s.mailOptions.sender.empty())
            std::fprintf(stderr, "arvenzactl: note: without \"Sender\" the mail comes from \"%s\", which a "
                                 "server may refuse when this host's name is not a mail domain; set an address "
                                 "it accepts (arvenzactl settings set Sender alerts@example.org)\n",
                         DefaultSenderAddress().c_str());
        return kExitFailure;
    }
    std::string how;
    std::string ignored;
    // The setting is stored as text and is parsed again just for the wording. If it does not
    // parse, or means no encryption, `how` stays empty. With STARTTLS and the user bob, the
    // message ends in "over STARTTLS, logged in as bob."
    const auto security = ParseMailSecurity(s.mailOptions.security, ignored);
    if (security && *security != MailSecurity::None)
        how = Format(" over %s%s", *security == MailSecurity::Tls ? "TLS" : "STARTTLS",
                     s.mailOptions.user.empty() ? "" : Format(", logged in as %s", s.mailOptions.user.c_str()).c_str());
    std::printf("The test mail to %s was accepted by %s%s.\n", s.mailRecipient.c_str(), s.smtpServer.c_str(),
                how.c_str());
    return kExitOk;
}

// ---- settings --------------------------------------------------------

constexpr const char* kSettingNames[] = {kSettingLogFile,  kSettingFileSize, kSettingSend,
                                         kSettingServer,   kSettingDirection, kSettingSender,
                                         kSettingSecurity, kSettingUser,      kSettingPasswordFile,
                                         kSettingCAFile};

// Compares with the table that also drives showing and storing, so an option added there is
// recognised here without a change.
bool IsMailOptionName(const std::string& name) {
    for (const auto& setting : kMailOptionSettings)
        if (name == setting.name) return true;
    return false;
}

// Why a stored value is not used, or empty when it is (or is absent).
std::string IgnoredBecause(const SettingsBackend& backend, const char* name) {
    const auto value = backend.Read(name);
    if (!value) return {};
    // FileSize is the one setting stored as a number. A string there gives "not a dword number",
    // while a number under another name gives "not a string".
    const bool wantsNumber = std::string(name) == kSettingFileSize;
    if (wantsNumber != IsNumber(*value)) return wantsNumber ? "not a dword number" : "not a string";
    const bool mailOption = IsMailOptionName(name);
    // IsString has to come first: std::get throws when the value holds another type, as FileSize
    // does. Mail options and the other strings have separate size limits, and the message names
    // the limit that was applied.
    if (IsString(*value) && !(mailOption ? FitsMailOptionBuffer(std::get<std::string>(*value))
                                         : FitsStringValueBuffer(std::get<std::string>(*value))))
        return Format("%zu bytes or longer", (mailOption ? kMailOptionBufferBytes : kStringValueBufferBytes) - 1);
    return {};
}

// A mail option as it is used: an empty Security is plain SMTP, shown as
// the word that sets it.
std::string ShownMailOption(const MailOptions& options, std::string MailOptions::*member) {
    // The pointer to member lets callers loop over kMailOptionSettings; this comparison picks out
    // the one option whose empty value has a word of its own.
    if (member == &MailOptions::security && options.security.empty()) return kSecurityNone;
    return options.*member;
}

// Shows the values in effect, with notes on stored ones that are not used. When the settings
// cannot be read, the defaults are still printed, but the exit code is kExitFailure.
int ShowSettings(const CliContext& context, bool json) {
    const LoadedSettings settings = LoadSettings(context);
    const ConsoleSettings& s = settings.values;
    std::vector<std::string> notes;
    // The notes compare stored values with the ones in use, which makes sense only if the store
    // could be read.
    if (settings.error.empty()) {
        for (const char* name : kSettingNames) {
            const std::string why = IgnoredBecause(*settings.backend, name);
            if (!why.empty()) notes.push_back(Format("\"%s\" is ignored: %s", name, why.c_str()));
        }
        // Counts those of the three that are present and usable. If Send and Server are fine but
        // Direction is too long, the count is 2 and the note appears; 0 means mail was never set
        // up and 3 that the set is complete, so neither gets a note.
        int mailValues = 0;
        for (const char* name : {kSettingSend, kSettingServer, kSettingDirection})
            mailValues += settings.backend->Read(name) && IgnoredBecause(*settings.backend, name).empty();
        if (mailValues > 0 && mailValues < 3)
            notes.push_back("\"Send\", \"Server\" and \"Direction\" count only together; mail stays off");
        std::string problem;
        if (!CheckMailOptions(s.mailOptions, problem)) notes.push_back("alert mail cannot be sent: " + problem);
    }
    if (json) {
        nlohmann::json out = JsonDocument();
        out[json_key::kFile] = settings.path;
        out[SnakeCaseKey(kSettingLogFile)] = s.logFilePath;
        out[SnakeCaseKey(kSettingFileSize)] = s.logSizeLimitKB;
        // Written as the same constants that SetSetting accepts, so a shown value can be passed
        // back to `settings set`.
        out[SnakeCaseKey(kSettingSend)] = s.mailEnabled ? kSendOn : kSendOff;
        out[SnakeCaseKey(kSettingServer)] = s.smtpServer;
        out[SnakeCaseKey(kSettingDirection)] = s.mailRecipient;
        // In JSON the notes are part of the document; the text form sends them to stderr, which
        // keeps stdout to the settings alone.
        out[json_key::kNotes] = notes;
        // The password lives only in its file: its path is shown, never what it holds.
        for (const auto& [name, member] : kMailOptionSettings)
            out[SnakeCaseKey(name)] = ShownMailOption(s.mailOptions, member);
        // The key is present in either case: null after a good read, the message otherwise.
        out[json_key::kError] = settings.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(settings.error);
        std::cout << JsonDocumentText(out);
    } else {
        std::printf("Settings file: %s\n", settings.path.c_str());
        std::printf("LogFile   = %s\n", s.logFilePath.c_str());
        std::printf("FileSize  = %u\n", s.logSizeLimitKB);
        std::printf("Send      = %s\n", s.mailEnabled ? kSendOn : kSendOff);
        std::printf("Server    = %s\n", s.smtpServer.c_str());
        std::printf("Direction = %s\n", s.mailRecipient.c_str());
        for (const auto& [name, member] : kMailOptionSettings)
            std::printf("%-12s = %s\n", name, ShownMailOption(s.mailOptions, member).c_str());
        for (const auto& note : notes) std::fprintf(stderr, "arvenzactl: note: %s\n", note.c_str());
    }
    return settings.error.empty() ? kExitOk : kExitFailure;
}

// Checks one mail connection value and stores it in `options`; false (with
// the reason on stderr) when it cannot be used. Warnings do not stop it.
bool SetMailOption(MailOptions& options, const std::string& name, const std::string& value) {
    std::string error;
    bool ok = !HoldsLineBreak(value);
    if (!ok) error = Format("\"%s\" must not hold a line break", name.c_str());
    if (ok && !FitsMailOptionBuffer(value)) {
        ok = false;
        error = Format("\"%s\" must be shorter than %zu bytes", name.c_str(), kMailOptionBufferBytes - 1);
    }
    if (ok && name == kSettingSender) ok = CheckSenderAddress(value, error);
    if (ok && name == kSettingSecurity) {
        const auto security = ParseMailSecurity(value, error);
        ok = security.has_value();
        if (ok) {
            // Stores the text MailSecurityText gives for the parsed value, not what was typed, and
            // returns early because the path and file steps below do not concern this option.
            options.security = MailSecurityText(*security);
            if (*security == MailSecurity::None && !options.user.empty())
                std::fprintf(stderr, "arvenzactl: warning: with \"User\" set, mail is refused until \"Security\" "
                                     "is starttls or tls (no login goes out in the clear)\n");
            return true;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "arvenzactl: %s\n", error.c_str());
        return false;
    }
    // A relative file name would mean another file to a program started elsewhere.
    std::string stored = value;
    const bool isPath = name == kSettingPasswordFile || name == kSettingCAFile;
    // An empty value is left alone, as it clears the setting; made absolute it would name the
    // current folder. Run in /etc/mail, `certs/../ca.pem` is stored as /etc/mail/ca.pem. If no
    // absolute path can be formed, the text is kept as given.
    if (isPath && !stored.empty() && stored.front() != '/') {
        std::error_code failed;
        const auto absolute = std::filesystem::absolute(stored, failed);
        if (!failed) stored = absolute.lexically_normal().string();
    }
    for (const auto& [settingName, member] : kMailOptionSettings)
        if (name == settingName) options.*member = stored;
    // Say at once what would make the mail fail later.
    std::string password;
    // Reads the file only to find out whether it can be used. The password is not kept: it is
    // wiped on the next step, whether or not anything was read.
    if (name == kSettingPasswordFile && !stored.empty() && !ReadPasswordFile(stored, password, error))
        std::fprintf(stderr, "arvenzactl: warning: %s\n", error.c_str());
    WipeSecret(password);
    if (name == kSettingCAFile && !stored.empty() && ::access(stored.c_str(), R_OK) != 0)
        std::fprintf(stderr, "arvenzactl: warning: the CAFile %s cannot be read\n", stored.c_str());
    // Runs after the new user has been stored, so the check sees the combination that will be
    // saved. It only warns, which lets User be set before Security.
    if (name == kSettingUser && !value.empty() && !CheckMailOptions(options, error))
        std::fprintf(stderr, "arvenzactl: warning: %s\n", error.c_str());
    return true;
}

// Loads all settings, changes one in a copy and writes the whole set back. Validation comes first,
// so a refused value returns before anything is saved.
int SetSetting(const CliContext& context, const std::string& nameWord, const std::string& value) {
    // Ends up pointing at the name from kSettingNames, not at the typed word, so the comparisons
    // below need not care about case.
    const char* name = nullptr;
    // Any case, or the key `settings show --json` gives it.
    for (const char* candidate : kSettingNames)
        if (Lower(candidate) == Lower(nameWord) || SnakeCaseKey(candidate) == nameWord) name = candidate;
    if (!name) {
        std::fprintf(stderr,
                     "arvenzactl: unknown setting \"%s\" (LogFile, FileSize, Send, Server, Direction, Sender, "
                     "Security, User, PasswordFile or CAFile)\n",
                     nameWord.c_str());
        return kExitUsage;
    }
    LoadedSettings settings = LoadSettings(context);
    ConsoleSettings updated = settings.values;
    const std::string n = name;
    if (n == kSettingFileSize) {
        std::string message;
        const auto size = ParseLogSizeLimit(value, message);
        if (!size) {
            std::fprintf(stderr, "arvenzactl: %s\n", message.c_str());
            return kExitUsage;
        }
        updated.logSizeLimitKB = *size;
    } else if (n == kSettingSend) {
        // Compared exactly: words such as "on" or "yes" are refused.
        if (value != kSendOn && value != kSendOff) {
            std::fprintf(stderr, "arvenzactl: \"Send\" is 1 (mail critical events) or 0\n");
            return kExitUsage;
        }
        updated.mailEnabled = value == kSendOn;
    } else if (IsMailOptionName(n)) {
        // SetMailOption has already printed the reason, so nothing is added here.
        if (!SetMailOption(updated.mailOptions, n, value)) return kExitUsage;
    } else {
        std::string refusal;
        if (!CheckStringSettingValue(name, value, refusal)) {
            std::fprintf(stderr, "arvenzactl: %s\n", refusal.c_str());
            return kExitUsage;
        }
        if (n == kSettingLogFile) updated.logFilePath = value;
        if (n == kSettingServer) updated.smtpServer = value;
        if (n == kSettingDirection) updated.mailRecipient = value;
        MailServerAddress address;
        std::string why;
        // The address is parsed only for the warning; the result is dropped and the value is saved
        // all the same. An empty server is a valid way to clear the setting and is not parsed.
        if (n == kSettingServer && !value.empty() && !ParseMailServer(value, address, why))
            std::fprintf(stderr, "arvenzactl: warning: %s\n", why.c_str());
    }
    std::string error;
    if (!WriteConsoleSettings(*settings.backend, updated, error)) {
        std::fprintf(stderr, "arvenzactl: %s (%s)\n", kFailToSetLogFilePath, error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

// Nothing is executed here or while parsing: the callbacks only store an action. `context` is
// captured by reference and must live until that action has run, as it does in main.
void RegisterLogCommands(CLI::App& app, CliContext& context) {
    auto* log = app.add_subcommand("log", "show the event log (or add an entry)");
    // Makes the subcommand optional: plain `log` lists the entries, while `log add` goes to the
    // subcommand.
    log->require_subcommand(0, 1);
    // Shared, because the parser writes into this object after the function has returned. The
    // callback and the action hold it too, which keeps the options valid until ShowLog has read
    // them.
    auto logOptions = std::make_shared<LogOptions>();
    // The comma delimiter turns `--kind W,E` into two kinds.
    log->add_option("--kind", logOptions->kinds, "kinds to show: I, W, E (or regular, warning, critical)")
        ->delimiter(',');
    log->add_option("--since", logOptions->since, "first time to show: YYYY-MM-DD[ HH:MM[:SS]]");
    log->add_option("--until", logOptions->until, "last time to show: YYYY-MM-DD[ HH:MM[:SS]]");
    log->add_option("--file", logOptions->file, "read this log file instead of the configured one");
    log->add_flag("--json", logOptions->json, "print JSON");

    auto* add = log->add_subcommand("add", "add an administrator's entry to the event log");
    auto addKind = std::make_shared<std::string>();
    auto addText = std::make_shared<std::string>();
    add->add_option("KIND", *addKind, "I, W or E")->required();
    add->add_option("TEXT", *addText, "the entry's text")->required();
    add->callback([&context, addKind, addText] {
        context.action = [&context, addKind, addText] { return AddLogEntry(context, *addKind, *addText); };
    });
    log->callback([&context, logOptions, log] {
        // CLI11 runs the callback of `log` for its subcommands as well. Without this return, the
        // listing could take the place of the action the subcommand has stored.
        if (!log->get_subcommands().empty()) return;  // add, or a subcommand registered elsewhere
        context.action = [&context, logOptions] { return ShowLog(context, *logOptions); };
    });

    auto* mailTest = app.add_subcommand("mail-test", "send a test alert mail through the configured server");
    mailTest->callback([&context] { context.action = [&context] { return MailTest(context); }; });

    auto* settings = app.add_subcommand("settings", "show or change the settings");
    // Unlike `log`, `settings` does nothing by itself: without show or set, parsing fails.
    settings->require_subcommand(1);
    auto* show = settings->add_subcommand("show", "show the settings in effect");
    auto showJson = std::make_shared<bool>(false);
    show->add_flag("--json", *showJson, "print JSON");
    show->callback([&context, showJson] {
        context.action = [&context, showJson] { return ShowSettings(context, *showJson); };
    });
    auto* set = settings->add_subcommand("set", "change one setting (as Log Options does)");
    auto setName = std::make_shared<std::string>();
    auto setValue = std::make_shared<std::string>();
    set->add_option("NAME", *setName,
                    "LogFile, FileSize, Send, Server, Direction, Sender, Security, User, PasswordFile or CAFile")
        ->required();
    set->add_option("VALUE", *setValue, "the new value")->required();
    set->callback([&context, setName, setValue] {
        context.action = [&context, setName, setValue] { return SetSetting(context, *setName, *setValue); };
    });
}

}  // namespace arvenza::cli
