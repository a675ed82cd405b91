/*
 * Plays the user for message boxes and file dialogs. Each request is recorded before its queue is
 * looked at, so an unanswered one can be inspected too. Answers are used first in, first out,
 * boxes and files apart.
 */
#include "scripted_seam.h"

#include <gtest/gtest.h>

namespace parcelock::test {

Answer ScriptedSeam::Ask(const Prompt& prompt)
{
    m_boxes.push_back(prompt);
    if (m_boxAnswers.empty()) {
        ADD_FAILURE() << "unexpected message box: " << prompt.text.toStdString();
        return Answer::Cancel;
    }
    const Answer answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return answer;
}

QString ScriptedSeam::ChooseFile(const FileDialogRequest& request, QWidget*)
{
    m_fileDialogs.push_back(request);
    if (m_fileAnswers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << request.title.toStdString();
        return {};
    }
    QString answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
}

} // namespace parcelock::test
