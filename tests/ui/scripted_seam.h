#pragma once
// Answers message boxes and file dialogs in advance and records what was asked.
// Installed for its lifetime. A box or dialog with no answer left fails the test
// and is answered with Cancel.

#include "ui/ui_seam.h"

#include <deque>
#include <utility>
#include <vector>

namespace parcelock::test {

class ScriptedSeam final : public UiSeam {
public:
    ScriptedSeam() : m_previous(InstallUiSeam(this)) {}
    ~ScriptedSeam() override { InstallUiSeam(m_previous); }
    ScriptedSeam(const ScriptedSeam&) = delete;
    ScriptedSeam& operator=(const ScriptedSeam&) = delete;

    void AnswerBox(int command) { m_boxAnswers.push_back(command); }
    // An empty path answers Cancel.
    void AnswerFileDialog(const QString& path) { m_fileAnswers.push_back(path); }

    const std::vector<MessageBoxRequest>& boxes() const { return m_boxes; }
    const std::vector<FileDialogRequest>& fileDialogs() const { return m_fileDialogs; }
    const std::vector<std::pair<QObject*, QAccessible::Event>>& announcements() const
    {
        return m_announcements;
    }

    int ShowMessageBox(const MessageBoxRequest& request) override;
    QString ShowFileDialog(const FileDialogRequest& request, QWidget* parent) override;
    void Announce(QObject* object, QAccessible::Event event) override
    {
        m_announcements.emplace_back(object, event);
    }

private:
    UiSeam* m_previous;
    std::deque<int> m_boxAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<MessageBoxRequest> m_boxes;
    std::vector<FileDialogRequest> m_fileDialogs;
    std::vector<std::pair<QObject*, QAccessible::Event>> m_announcements;
};

} // namespace parcelock::test
