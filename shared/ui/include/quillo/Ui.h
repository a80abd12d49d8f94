#pragma once

#include <QString>

#include <cstdlib>

namespace quillo {

enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// Thrown by Ui::end() implementations that must unwind instead of exiting (tests).
struct ProgramEnded {};

// What the core may ask of the person in front of the program. The core never touches
// Qt Widgets or exit() directly, so tests can script every answer.
class Ui {
public:
    virtual ~Ui() = default;

    // A modal message box; returns the button pressed.
    virtual Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) = 0;

    // Ends the program at once: nothing is saved, no logoff is sent. Never returns, whatever
    // an implementation does (tests unwind with ProgramEnded instead).
    [[noreturn]] void end() {
        endProgram();
        std::abort();
    }

    // end() with the exit status a service manager sees, for ends it must tell apart.
    [[noreturn]] void endWithStatus(int status) {
        endProgramWithStatus(status);
        std::abort();
    }

    void tell(const QString& text, const QString& title, Icon icon = Icon::None) {
        ask(text, title, icon, Buttons::Ok);
    }

protected:
    virtual void endProgram() = 0;
    virtual void endProgramWithStatus(int /*status*/) { endProgram(); }
};

} // namespace quillo
