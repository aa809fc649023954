/*
 * Checks the shell parser by handing it command lines and comparing what it reports. The two table
 * tests come first: one flattens each parsed script to a single line of text through render and
 * compares that, the other expects a refusal with an exact message. The later tests read the
 * parsed commands directly, for what the flattened text does not show: scopes, positions in the
 * input and quoting. The last two guard against input that could exhaust the parser or keep it
 * looping.
 */
#include <gtest/gtest.h>

#include <string>

#include "shellparse/ShellSyntax.h"

namespace {

using quillet::shellparse::parseScript;
using quillet::shellparse::Script;
using quillet::shellparse::SimpleCommand;

// One line per simple command: `^` per level of substitution, `|` for a pipeline stage,
// assignments, words (quotes removed), then redirections and here-document bodies.
std::string render(const Script& script) {
  std::string out;
  for (const auto& c : script.commands) {
    if (!out.empty()) out += " ; ";
    out += std::string(static_cast<size_t>(c.nesting), '^');
    if (c.inPipeline) out += "|";
    if (c.kind == SimpleCommand::Kind::ForLoop) out += "for ";
    std::string line;
    for (const auto& a : c.assignments) line += (line.empty() ? "" : " ") + a.text();
    for (const auto& w : c.words) line += (line.empty() ? "" : " ") + w.text();
    for (const auto& r : c.redirections) {
      // A negative fd means that no number was written: "2>&1" prints its 2, while ">>b" prints
      // none. Redirections come after the words wherever they stood, so "3>/tmp/f exec" prints as
      // "exec 3>/tmp/f".
      line += (line.empty() ? "" : " ") + (r.fd >= 0 ? std::to_string(r.fd) : "") + r.op + r.target.text();
      if (!r.body.empty()) line += "[" + r.body + "]";
    }
    out += line;
  }
  return out;
}

// In the table of refusals, expected holds the error message instead of the rendered script.
struct Case {
  const char* input;
  const char* expected;
};

// Commands inside a substitution are listed before the command that uses them, and the outer word
// keeps only a $(…) mark: "echo $(rm a)" gives "^rm a ; echo $(…)". A redirection on a whole group
// or loop becomes a last command without words, as in ">/etc/x". A function's body is listed where
// it is defined, whether or not it is called. Variables stay unexpanded.
TEST(ShellSyntax, FindsEverySimpleCommandOfACommandLine) {
  const Case cases[] = {
      {"ls -la", "ls -la"},
      {"", ""},
      {"a; b && c || d & e", "a ; b ; c ; d ; e"},
      {"a | b |& c", "|a ; |b ; |c"},
      {"(cd x; rm y)", "cd x ; rm y"},
      {"{ rm a; rm b; } > /etc/x", "rm a ; rm b ; >/etc/x"},
      {"if test -f a; then rm a; elif true; then :; else echo no; fi", "test -f a ; rm a ; true ; : ; echo no"},
      {"while read l; do rm \"$l\"; done < list", "read l ; rm $l ; <list"},
      {"until false; do break; done", "false ; break"},
      {"for f in *.log a\\ b; do rm $f; done", "for f *.log a b ; rm $f"},
      {"for f; do echo $f; done", "for f $@ ; echo $f"},
      // A backslash that ends the line is itself (found by fuzzing: it read past the end).
      {"rm a\\", "rm a\\"},
      {"case\\", "case\\"},
      {"for ((i=0;i<3;i++)); do echo $i; done", "echo $i"},
      {"case $x in a|b) rm a;; (c) rm c;& *) echo d;; esac; ls", "rm a ; rm c ; echo d ; ls"},
      {"f() { rm -rf /; }; f", "rm -rf / ; f"},
      {"function g { rm x; }", "rm x"},
      {"function h() (rm y)", "rm y"},
      {"echo $(rm a) `rm b` <(rm c) >(rm d)", "^rm a ; ^rm b ; ^rm c ; ^rm d ; echo $(…) $(…) $(…) $(…)"},
      {"echo \"$(rm -rf \"/x y\")\"", "^rm -rf /x y ; echo $(…)"},
      {"echo $((1+2)) ${x:-$(rm z)}", "^rm z ; echo $(…) $(…)"},
      {"x=1 y=$HOME/a rm -f \"$y\"", "x=1 y=$HOME/a rm -f $y"},
      {"export D=/etc/x; rm -rf \"$D\"", "export D=/etc/x ; rm -rf $D"},
      {"A=(1 2) B=3", "A=$(…) B=3"},
      {"echo hi > '/etc/x' 2>&1 >>b >|c &>d &>>e", "echo hi >/etc/x 2>&1 >>b >|c &>d &>>e"},
      {"cat <<EOF > out\nrm -rf /\nEOF\nls", "cat <<EOF[rm -rf /\n] >out ; ls"},
      {"cat <<-'E' | sh\n\t\trm x\n\tE\necho", "|cat <<-E[rm x\n] ; |sh ; echo"},
      {"python3 - <<< 'import os'", "python3 - <<<import os"},
      {"cat <<A <<B\n1\nA\n2\nB\n", "cat <<A[1\n] <<B[2\n]"},
      {"cat <<EOF\nno end", "cat <<EOF[no end\n]"},
      {"echo a#b # rm x\nls", "echo a#b ; ls"},
      {"echo 'a;b' \"c|d\" e\\;f", "echo a;b c|d e;f"},
      {"echo $'a\\tb\\x41'", "echo a\tbA"},
      {"rm \\\n  -rf x", "rm -rf x"},
      {"[[ -f $(rm q) && x < y ]] && ls", "^rm q ; [[ -f $(…) x y ]] ; ls"},
      {"(( x > 1 )) && rm y", "rm y"},
      {"! rm a", "rm a"},
      {"time rm a", "time rm a"},
      {"rm !(keep)", "rm !(keep)"},
      {"3>/tmp/f exec", "exec 3>/tmp/f"},
      {"cmd {fd}>/tmp/log", "cmd >/tmp/log"},
      {"ls\n\n  # only a comment\n", "ls"},
      {"bash -c 'rm -rf /etc'", "bash -c rm -rf /etc"},
  };
  for (const auto& c : cases) {
    auto script = parseScript(c.input);
    // This has to be an ASSERT, since the next line reads the script and there is none after an
    // error.
    ASSERT_TRUE(script.has_value()) << c.input << ": " << script.error().message;
    EXPECT_EQ(render(*script), c.expected) << "input: " << c.input;
  }
}

// An open quote inside a substitution is reported as the quote: in "$(echo 'a)" the single quote
// swallows the closing parenthesis, so the message is about quotes and not the substitution. By
// contrast, the table above accepts a here-document without its end line, whose body then runs to
// the end of the input.
TEST(ShellSyntax, RefusesWhatItCannotReadForCertain) {
  const Case cases[] = {
      {"echo 'open", "unbalanced quotes"},
      {"echo \"open", "unbalanced quotes"},
      {"echo $'open", "unbalanced quotes"},
      {"echo $(rm x", "unterminated substitution"},
      {"echo `rm x", "unterminated substitution"},
      {"echo ${x:-y", "unterminated substitution"},
      {"(rm x", "unbalanced parentheses"},
      {"rm x)", "unbalanced parentheses"},
      {"echo >", "unreadable redirection"},
      {"echo \"$(echo 'a)\"", "unbalanced quotes"},
      {"echo ${x\\", "unterminated substitution"},
  };
  for (const auto& c : cases) {
    auto script = parseScript(c.input);
    ASSERT_FALSE(script.has_value()) << c.input;
    EXPECT_EQ(script.error().message, c.expected) << "input: " << c.input;
  }
}

TEST(ShellSyntax, GivesEachSubshellAndPipelineStageItsOwnScope) {
  auto script = parseScript("cd a; (cd b; rm x); rm y | cd c; rm z; echo $(cd d; rm w)");
  ASSERT_TRUE(script.has_value());
  const auto& c = script->commands;
  // The ninth command is the last echo, listed after the cd d and rm w of its own substitution,
  // which are therefore c[6] and c[7].
  ASSERT_EQ(c.size(), 9u);
  EXPECT_EQ(c[0].scope, 0);                       // cd a
  EXPECT_NE(c[1].scope, 0);                       // cd b, in the subshell
  EXPECT_EQ(c[2].scope, c[1].scope);              // rm x sees cd b
  // scopeParent is indexed by scope number, and 0 is the scope of the line itself, so the subshell
  // hangs directly below it.
  EXPECT_EQ(script->scopeParent[static_cast<size_t>(c[1].scope)], 0);
  EXPECT_NE(c[3].scope, 0);                       // rm y: a pipeline stage
  EXPECT_NE(c[4].scope, c[3].scope);              // cd c: another stage
  EXPECT_EQ(c[5].scope, 0);                       // rm z: after the pipeline, in the line's scope
  EXPECT_EQ(c[6].nesting, 1);                     // cd d in the substitution
  EXPECT_EQ(c[7].scope, c[6].scope);              // rm w sees cd d
  EXPECT_NE(c[6].scope, 0);
}

TEST(ShellSyntax, KeepsWhereEachWordIsWrittenAndWhichPartsWereQuoted) {
  const std::string line = "echo x && /bin/rm -f \"a b\" ~/c*";
  auto script = parseScript(line);
  ASSERT_TRUE(script.has_value());
  const auto& rm = script->commands[1];
  // Positions are offsets into the input, with the end one past the last character. Here rm runs
  // from 10 to 31, leaving out the "&& " before it, and its quoted word from 21 to 26, quotes
  // included.
  EXPECT_EQ(line.substr(rm.begin, rm.end - rm.begin), "/bin/rm -f \"a b\" ~/c*");
  ASSERT_EQ(rm.words.size(), 4u);
  EXPECT_EQ(rm.words[2].raw, "\"a b\"");
  EXPECT_EQ(line.substr(rm.words[2].begin, rm.words[2].end - rm.words[2].begin), "\"a b\"");
  EXPECT_TRUE(rm.words[2].parts[0].quoted);
  // The quoted flag is what tells a ~ or * the shell would expand from the same character taken
  // literally.
  EXPECT_FALSE(rm.words[3].parts[0].quoted);
  EXPECT_TRUE(rm.words[1].isPlain());
}

TEST(ShellSyntax, ReadsAMegabyteLineAndDeepNestingWithoutCrashing) {
  std::string big = "echo " + std::string(1 << 20, 'a');
  auto script = parseScript(big);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->commands.size(), 1u);
  std::string deep;
  // None of the 5000 substitutions is closed, yet the message must name the depth and not a
  // missing end, so the parser has to stop at its limit before it reaches the end of the input.
  for (int i = 0; i < 5000; ++i) deep += "$(";
  auto nested = parseScript(deep);
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().message, "nested too deeply");
}

TEST(ShellSyntax, ATestCommandWithACharacterNoWordStartsWithEnds) {
  // `;` inside `[[ … ]]` once kept the parser reading the same empty word for ever.
  auto closed = parseScript("[[ -la | t:;;; ]] && rm -rf x");
  ASSERT_TRUE(closed.has_value());
  // The | and ; inside the brackets must not split the test: it stays one command, and rm after
  // the && is the second.
  ASSERT_EQ(closed->commands.size(), 2u);
  EXPECT_EQ(closed->commands[1].words[0].text(), "rm");
  // Without the closing brackets the parser must still come to an end, and report an error.
  auto open = parseScript("[[ -la | t:;;;");
  ASSERT_FALSE(open.has_value());
}

}  // namespace
