#pragma once
// The automation console: one command a line, one answer a line (a `ui` dump may take several),
// so tests, bots and QA drive the real game the way a player does. Answers carry no control
// characters of their own (stored and shown texts come escaped, as log records do), and the
// game's executable writes them to standard output while the log goes to standard error.
//
//   frames N | seconds S | scene | until-scene NAME [MAX_SECONDS]
//   press NAME | slider NAME VALUE | input NAME TEXT | ui NAME
//   get TYPE KEY | set TYPE KEY VALUE | del KEY      (TYPE: int float string bool color; colours "RRGGBBAA")
//   drag X0 Y0 X1 Y1 [MOVES] (screen pixels, steps until it is played) | key NAME down|up
//   layout (the shown screen's labels over labels or buttons, or outside their box: "ok" or the faults)
//   echo TEXT | quit
//
// `press` answers "blocked" when something shown that catches touches covers the button's
// drawn centre, as a finger would be stopped there.
//
// NAME is an object name anywhere in the loaded scenes, or a path suffix "Parent/Child" where
// a name repeats. Unknown commands and names answer "error: ..." and the game goes on. Waits
// beyond a day of game time, floats beyond a float's range and malformed colours are refused.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

class Engine;
class GameObject;

class Automation {
  public:
    explicit Automation(Engine& engine) : engine_(engine) {}

    std::string Execute(std::string_view line);
    bool quitRequested() const { return quit_; }
    // Runs every line of `in`, writing each answer to `out`; stops at "quit" or the end.
    void Run(std::istream& in, std::ostream& out);

    // Every object whose path ends with `nameOrSuffix`, shown ones first, in tree order.
    static std::vector<GameObject*> FindAll(std::string_view nameOrSuffix);
    static GameObject* Find(std::string_view nameOrSuffix);
    // A line as the console reads it: trimmed, then its first word and the trimmed rest.
    static std::pair<std::string, std::string> SplitLine(std::string_view line);

    // A command an area of the engine or the game adds (`shot`, `state`, ...). It gets the rest
    // of the line and answers like the built-in ones ("ok", a value, or "error: ..."). Built-in
    // names cannot be taken; adding a name again replaces it.
    using Command = std::function<std::string(Engine& engine, std::string_view rest)>;
    static void AddCommand(std::string name, Command command);
    static void RemoveCommand(std::string_view name);
    static bool HasCommand(std::string_view name);

  private:
    std::string Answer(std::string_view line);  // the answer before it is escaped

    Engine& engine_;
    bool quit_ = false;
};

}  // namespace kavrel
