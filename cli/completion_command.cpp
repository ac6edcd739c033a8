// completion bash|zsh: the shell completion of arvenzactl, written from
// the command table itself (every subcommand, option and option that takes
// a value, as registered), so that it never falls behind the commands. The
// packages install its output; `source <(arvenzactl completion bash)`
// loads it by hand.
//
// Both scripts read the words typed so far: the subcommands among them
// give the command path (options and their values are passed over), and
// the path gives what comes next: its subcommands, or its options after a
// "-", or file names after an option that takes a value.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_context.h"

namespace arvenza::cli {

namespace {

constexpr const char* kProgramName = "arvenzactl";

struct Named {
    std::string name;
    std::string description;
};

// One command path ("arvenzactl", "arvenzactl create", "arvenzactl create
// raid1": bash's tables take no empty key) and what may follow it.
struct CommandEntry {
    std::string path;
    std::vector<Named> subcommands;
    std::vector<Named> options;       // "--fix", "-h"
    std::vector<std::string> valued;  // the options that take a value
};

void Walk(const CLI::App& app, const std::string& path, std::vector<CommandEntry>& out) {
    CommandEntry entry;
    entry.path = path;
    const std::vector<const CLI::App*> subcommands = app.get_subcommands([](const CLI::App*) { return true; });
    for (const CLI::App* sub : subcommands) entry.subcommands.push_back({sub->get_name(), sub->get_description()});
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() && !option->nonpositional()) continue;
        std::vector<std::string> names;
        for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
        for (const std::string& s : option->get_snames()) names.push_back("-" + s);
        for (const std::string& name : names) {
            entry.options.push_back({name, option->get_description()});
            if (option->get_type_size_max() > 0) entry.valued.push_back(name);
        }
    }
    out.push_back(entry);
    for (const CLI::App* sub : subcommands) Walk(*sub, path + " " + sub->get_name(), out);
}

std::string Words(const std::vector<Named>& items) {
    std::string text;
    for (const Named& item : items) text += (text.empty() ? "" : " ") + item.name;
    return text;
}

std::string Words(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

// Inside single quotes: a quote ends them, is written escaped, and opens
// them again.
std::string SingleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// zsh's _describe entries "name:description", one per line; a colon in the
// name would end it.
std::string Described(const std::vector<Named>& items) {
    std::string text;
    for (const Named& item : items) {
        std::string description = item.description.substr(0, item.description.find('\n'));
        text += (text.empty() ? "" : "\n") + item.name + ":" + description;
    }
    return text;
}

// An associative array from each command path: bash's "[key]=value", zsh's
// "key value" pairs (its syntax check knows no subscripts in them).
enum class Shell { Bash, Zsh };
void WriteTable(Shell shell, const char* name, const std::vector<CommandEntry>& entries,
                std::string (*value)(const CommandEntry&)) {
    std::printf("%s=(\n", name);
    for (const CommandEntry& e : entries)
        std::printf(shell == Shell::Bash ? "  [%s]=%s\n" : "  %s %s\n", SingleQuoted(e.path).c_str(),
                    SingleQuoted(value(e)).c_str());
    std::printf(")\n");
}

// The word loop both shells share, with their own spelling of the words
// array, its first word's index and the cursor's index.
const char* const kPathLoop = R"(  local cmdpath=arvenzactl word skip=0 i
  for ((i = %s; i < %s; i++)); do
    word=%s
    if ((skip)); then skip=0; continue; fi
    if [[ " ${_arvenzactl_valued[$cmdpath]} " == *" $word "* ]]; then skip=1; continue; fi
    if [[ " ${_arvenzactl_subcommands[$cmdpath]} " == *" $word "* ]]; then cmdpath="$cmdpath $word"; fi
  done
)";

void WriteBash(const std::vector<CommandEntry>& entries) {
    std::printf("# bash completion for arvenzactl, written by `arvenzactl completion bash`\n");
    std::printf("declare -gA _arvenzactl_subcommands _arvenzactl_options _arvenzactl_valued\n");
    WriteTable(Shell::Bash, "_arvenzactl_subcommands", entries,
               [](const CommandEntry& e) { return Words(e.subcommands); });
    WriteTable(Shell::Bash, "_arvenzactl_options", entries, [](const CommandEntry& e) { return Words(e.options); });
    WriteTable(Shell::Bash, "_arvenzactl_valued", entries, [](const CommandEntry& e) { return Words(e.valued); });
    std::printf("_arvenzactl() {\n");
    std::printf("  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n");
    std::printf(kPathLoop, "1", "COMP_CWORD", "${COMP_WORDS[i]}");
    std::printf(R"(  if [[ " ${_arvenzactl_valued[$cmdpath]} " == *" $prev "* ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${_arvenzactl_options[$cmdpath]}" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "${_arvenzactl_subcommands[$cmdpath]}" -- "$cur"))
  fi
}
complete -F _arvenzactl arvenzactl
)");
}

void WriteZsh(const std::vector<CommandEntry>& entries) {
    std::printf("#compdef arvenzactl\n");
    std::printf("# zsh completion for arvenzactl, written by `arvenzactl completion zsh`\n");
    std::printf("typeset -gA _arvenzactl_subcommands _arvenzactl_valued _arvenzactl_described_subcommands "
                "_arvenzactl_described_options\n");
    WriteTable(Shell::Zsh, "_arvenzactl_subcommands", entries,
               [](const CommandEntry& e) { return Words(e.subcommands); });
    WriteTable(Shell::Zsh, "_arvenzactl_valued", entries, [](const CommandEntry& e) { return Words(e.valued); });
    WriteTable(Shell::Zsh, "_arvenzactl_described_subcommands", entries,
               [](const CommandEntry& e) { return Described(e.subcommands); });
    WriteTable(Shell::Zsh, "_arvenzactl_described_options", entries,
               [](const CommandEntry& e) { return Described(e.options); });
    std::printf("_arvenzactl() {\n");
    std::printf(kPathLoop, "2", "CURRENT", "${words[i]}");
    std::printf(R"(  local -a described
  if [[ " ${_arvenzactl_valued[$cmdpath]} " == *" ${words[CURRENT-1]} "* ]]; then
    _files
  elif [[ ${words[CURRENT]} == -* ]]; then
    described=(${(f)_arvenzactl_described_options[$cmdpath]})
    _describe -t options option described
  else
    described=(${(f)_arvenzactl_described_subcommands[$cmdpath]})
    _describe -t commands command described
  fi
}
if [[ $zsh_eval_context[-1] == loadautofunc ]]; then
  _arvenzactl "$@"
else
  compdef _arvenzactl arvenzactl
fi
)");
}

}  // namespace

void RegisterCompletionCommand(CLI::App& app, CliContext& context) {
    auto* command = app.add_subcommand("completion", "print the shell completion script (bash or zsh)");
    auto shell = std::make_shared<std::string>();
    command->add_option("SHELL", *shell, "bash or zsh")->required()->check(CLI::IsMember({"bash", "zsh"}));
    command->callback([&app, &context, shell] {
        context.action = [&app, shell] {
            std::vector<CommandEntry> entries;
            Walk(app, kProgramName, entries);
            if (*shell == "bash")
                WriteBash(entries);
            else
                WriteZsh(entries);
            return kExitOk;
        };
    });
}

}  // namespace arvenza::cli
