// The library window's details pane: the chosen demo's map, every fact read
// from its file, its tags and note (which the player edits in place) and its
// copies elsewhere, each one a double click away. The pane shows and tells;
// the window writes what the player typed and goes to a copy.
#pragma once

#include "Catalogue.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class LibraryModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

class LibraryDetails : public QWidget {
    Q_OBJECT
public:
    // The model gives the texts the table shows (dates, states, folders).
    LibraryDetails(const LibraryModel& model, QWidget* parent);

    // The demo shown, its tags and note as the row holds them; none empties
    // the pane.
    void showRow(const library::DemoRow* row);
    // What was read from the demo's file, shown again only when it changed,
    // so that a sync that reads the file again leaves the tags and the note
    // being typed as they are. True when it changed: its copies are then
    // worth asking for again.
    bool showFacts(const library::DemoRow& row);
    // The copies of the demo shown (those of another demo are not shown).
    void showCopies(std::int64_t id, const std::vector<library::DemoRow>& copies);
    // Why the demo's change is not written yet; "" when it is.
    void showUnsaved(const QString& reason);

    // The demo shown; 0 when none.
    std::int64_t rowId() const { return rowId_; }
    // The tags and note as the player typed them.
    std::vector<std::string> tags() const;
    std::string note() const;

    QLabel* factsLabel() const { return facts_; }
    QLineEdit* tagsBox() const { return tags_; }
    QPlainTextEdit* noteBox() const { return note_; }
    QListWidget* copiesList() const { return copies_; }
    QLabel* unsavedMark() const { return unsaved_; }

signals:
    // The player is done with the tags (Enter, or the box left) or the note
    // (the box left): what they typed is worth writing.
    void edited();
    // A copy was double-clicked.
    void copyChosen(std::int64_t id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const LibraryModel& model_;
    std::int64_t rowId_ = 0;
    QLabel* thumbnail_;
    QLabel* facts_;
    QLabel* unsaved_;
    QLineEdit* tags_;
    QPlainTextEdit* note_;
    QListWidget* copies_;
};
