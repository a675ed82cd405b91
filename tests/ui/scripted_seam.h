#pragma once
// Answers message boxes and file dialogs in advance and records what was asked.
// Installed for its lifetime. A box or dialog with no answer left fails the test
// and is answered with Cancel.

#include "ui/ui_seam.h"

#include <deque>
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

    int ShowMessageBox(const MessageBoxRequest& request) override;
    QString ShowFileDialog(const FileDialogRequest& request, QWidget* parent) override;

private:
    UiSeam* m_previous;
    std::deque<int> m_boxAnswers;
    std::deque<QString> m_fileAnswers;
    std::vector<MessageBoxRequest> m_boxes;
    std::vector<FileDialogRequest> m_fileDialogs;
};

} // namespace parcelock::test
