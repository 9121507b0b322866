# kav_precompile_qt(target): the Qt headers that most of the query program's, the reports' and the
# rich-text editor's files include, precompiled once per target. Parsing them is most of the cost
# of compiling such a file.
function(kav_precompile_qt target)
  target_precompile_headers(${target} PRIVATE
    <QApplication> <QComboBox> <QDialog> <QLabel> <QLineEdit> <QMessageBox> <QPainter> <QPrinter>
    <QPushButton> <QTextCursor> <QTextDocument> <QTextTable>)
endfunction()
