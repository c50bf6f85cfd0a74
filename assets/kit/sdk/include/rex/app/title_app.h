#pragma once
// rex::app: the title layer of the development SDK. A title receives its
// settings on the command line as "--section.name=value" arguments (cvars) and
// writes a plain text log; both live here so every title parses them alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex::app {

inline constexpr std::string_view kSdkName = "rexglue development SDK";

class Cvars {
public:
  // Every argument must read "--" + dotted name + "=" + value; the value may be
  // empty and may hold anything else, "=" included. A repeated name keeps the
  // last value. Returns false with a message for the first malformed argument.
  bool parse(int argc, char** argv, std::string& error) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      const auto eq = arg.find('=');
      if (!arg.starts_with("--") || eq == std::string_view::npos) {
        error = "unexpected argument: " + std::string(arg);
        return false;
      }
      const std::string_view name = arg.substr(2, eq - 2);
      if (!valid_name(name)) {
        error = "malformed setting name: " + std::string(arg);
        return false;
      }
      const std::string key(name);
      if (!values_.contains(key)) order_.push_back(key);
      values_[key] = std::string(arg.substr(eq + 1));
    }
    return true;
  }

  std::optional<std::string> get(std::string_view name) const {
    const auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  // Boolean cvars are "true" or "false"; anything else counts as unset.
  bool is_true(std::string_view name) const { return get(name) == std::optional<std::string>("true"); }
  const std::vector<std::string>& names() const { return order_; }

private:
  static bool valid_name(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    if (name.find('.') == std::string_view::npos || name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
             c == '.';
    });
  }
  std::map<std::string, std::string> values_;
  std::vector<std::string> order_;
};

// Appends lines to the title's log; each line is flushed so a killed title
// still leaves what it wrote.
class LogFile {
public:
  bool open(const std::string& path) {
    out_.open(path, std::ios::binary | std::ios::app);
    return static_cast<bool>(out_);
  }
  void line(std::string_view text) {
    if (!out_) return;
    out_ << text << '\n';
    out_.flush();
  }

private:
  std::ofstream out_;
};

}  // namespace rex::app
