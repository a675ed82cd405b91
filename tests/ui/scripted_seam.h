#pragma once
// Answers message boxes and file dialogs in advance and records what was asked.
// Installed for its lifetime. A box or dialog with no answer left fails the test
// and is answered with Cancel.

#include "ui/ui_seam.h"

#include <deque>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace parcelock::test {

class ScriptedSeam final : public Prompter {
public:
    ScriptedSeam() : m_previous(InstallPrompter(this)) {}
    ~ScriptedSeam() override { InstallPrompter(m_previous); }
    ScriptedSeam(const ScriptedSeam&) = delete;
    ScriptedSeam& operator=(const ScriptedSeam&) = delete;

    void AnswerBox(Answer answer) { m_boxAnswers.push_back(answer); }
    // An empty path answers Cancel.
    void AnswerFileDialog(const QString& path) { m_fileAnswers.push_back(path); }

    const std::vector<Prompt>& boxes() const { return m_boxes; }
    const std::vector<FileDialogRequest>& fileDialogs() const { return m_fileDialogs; }
    const std::vector<std::pair<QObject*, QAccessible::Event>>& announcements() const
    {
        return m_announcements;
    }

    Answer Ask(const Prompt& prompt) override;
    QString ChooseFile(const FileDialogRequest& request, QWidget* parent) override;
    void Announce(QObject* object, QAccessible::Event event) override
    {
        m_announcements.emplace_back(object, event);
    }

private:
    Prompter* m_previous;
    std::deque<Answer> m_boxAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<Prompt> m_boxes;
    std::vector<FileDialogRequest> m_fileDialogs;
    std::vector<std::pair<QObject*, QAccessible::Event>> m_announcements;
};

// A prompt as the window code builds one, for the tests that show real boxes.
inline Prompt MakePrompt(PromptKind kind, const QString& text,
                         QMessageBox::Icon icon = QMessageBox::NoIcon,
                         std::optional<Answer> defaultAnswer = std::nullopt)
{
    Prompt prompt;
    prompt.kind = kind;
    prompt.text = text;
    prompt.icon = icon;
    prompt.defaultAnswer = defaultAnswer;
    return prompt;
}

// Readable answers in failure messages.
inline const char* AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok:
        return "Ok";
    case Answer::Cancel:
        return "Cancel";
    case Answer::Yes:
        return "Yes";
    case Answer::No:
        return "No";
    case Answer::Extra:
        return "Extra";
    }
    return "?";
}

} // namespace parcelock::test

namespace parcelock {
inline void PrintTo(Answer answer, std::ostream* out)
{
    *out << test::AnswerName(answer);
}
} // namespace parcelock
