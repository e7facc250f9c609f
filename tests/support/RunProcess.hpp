#pragma once
// Runs a program with arguments and standard input, and collects what it prints on each stream.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kavrel::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;  // standard output: the console's answers
    std::string err;  // standard error: the log
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `input` is written to a temporary file and given as standard input.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                                const std::string& tmpDir) {
    std::string inFile = tmpDir + "/stdin.txt";
    {
        std::ofstream f(inFile, std::ios::binary);
        f << input;
    }
    std::string errFile = tmpDir + "/stderr.txt";
    std::string cmd;
    for (auto& a : argv) cmd += ShellQuote(a) + " ";
    cmd += "< " + ShellQuote(inFile) + " 2>" + ShellQuote(errFile);
    ProcessResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile, std::ios::binary);
    std::ostringstream ss;
    ss << err.rdbuf();
    r.err = ss.str();
    return r;
}

// Standard output's lines: every one is an answer.
inline std::vector<std::string> AnswerLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

}  // namespace kavrel::test
