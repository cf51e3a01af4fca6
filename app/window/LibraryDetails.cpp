/*
 * Builds the pane for one demo and keeps it in step with the row the window hands over. showRow()
 * changes the demo and fills everything but the copies, while showFacts() can renew the facts
 * alone and leaves the tags and note untouched. The copies come separately through showCopies(),
 * which checks them against rowId_. What the player types is not stored here: edited() is raised,
 * and the receiver reads rowId(), tags() and note().
 */
#include "LibraryDetails.h"

#include "DemoScanner.h"
#include "JpegImage.h"
#include "LibraryModel.h"
#include "LibraryText.h"
#include "RowText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using library::DemoRow;
using librarytext::shown;
using librarytext::ss;
using librarytext::tagsFrom;
using librarytext::tagsText;

namespace {

// A caption above a field, which gives the field the keyboard (Alt+letter).
QLabel* caption(const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

} // namespace

LibraryDetails::LibraryDetails(const LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("Details"));
    thumbnail_ = new QLabel(this);
    thumbnail_->setObjectName(QStringLiteral("Vignette"));
    thumbnail_->setFixedSize(100, 100);

    // The facts scroll when the pane is too low for them.
    auto* factsArea = new QScrollArea(this);
    factsArea->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the area, so its text wraps and only the height needs
    // scrolling.
    factsArea->setWidgetResizable(true);
    factsArea->setFocusPolicy(Qt::NoFocus);
    facts_ = new QLabel(factsArea);
    facts_->setObjectName(QStringLiteral("Champs"));
    facts_->setWordWrap(true);
    facts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    factsArea->setWidget(facts_);
    unsaved_ = new QLabel(this);
    unsaved_->setObjectName(QStringLiteral("DetailsNonEnregistre"));
    unsaved_->setWordWrap(true);
    unsaved_->setStyleSheet(QStringLiteral("color: #b00000;"));
    unsaved_->hide();

    tags_ = new QLineEdit(this);
    tags_->setObjectName(QStringLiteral("Etiquettes"));
    tags_->setToolTip(QStringLiteral("Étiquettes de la démo, séparées par des virgules (Entrée pour enregistrer)"));
    note_ = new QPlainTextEdit(this);
    note_->setObjectName(QStringLiteral("Note"));
    note_->setToolTip(QStringLiteral("Votre note sur la démo, enregistrée dès que vous quittez la zone"));
    // Tab goes on to the next field: a note has no use for tab characters.
    note_->setTabChangesFocus(true);
    // QPlainTextEdit has no editingFinished signal, so eventFilter() watches for the loss of focus
    // instead.
    note_->installEventFilter(this);
    copies_ = new QListWidget(this);
    copies_->setObjectName(QStringLiteral("Copies"));
    copies_->setToolTip(QStringLiteral("Les autres copies de cette démo (même contenu) ; double-clic pour y aller"));

    auto* factsColumn = new QVBoxLayout;
    factsColumn->addWidget(unsaved_);
    factsColumn->addWidget(factsArea, 1);
    auto* playerColumn = new QVBoxLayout;
    playerColumn->addWidget(caption(QStringLiteral("É&tiquettes :"), tags_, this));
    playerColumn->addWidget(tags_);
    playerColumn->addWidget(caption(QStringLiteral("N&ote :"), note_, this));
    playerColumn->addWidget(note_, 1);
    auto* copiesColumn = new QVBoxLayout;
    copiesColumn->addWidget(caption(QStringLiteral("Copies &identiques :"), copies_, this));
    copiesColumn->addWidget(copies_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(thumbnail_, 0, Qt::AlignTop);
    layout->addLayout(factsColumn, 4);
    layout->addLayout(playerColumn, 3);
    layout->addLayout(copiesColumn, 3);

    // Filling the box with setText() does not emit editingFinished, so showing another demo does
    // not count as an edit.
    connect(tags_, &QLineEdit::editingFinished, this, &LibraryDetails::edited);
    connect(copies_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit copyChosen(item->data(Qt::UserRole).toLongLong()); });
}

void LibraryDetails::showRow(const DemoRow* row)
{
    rowId_ = row ? row->id : 0;
    // Emptied so that showFacts() finds a difference even when two demos have the same facts.
    // Otherwise it would return early and leave the previous demo's copies in the list.
    facts_->clear();
    if (!row) {
        thumbnail_->clear();
        copies_->clear();
        tags_->clear();
        note_->clear();
        unsaved_->hide();
        return;
    }
    showFacts(*row);
    tags_->setText(tagsText(row->tags));
    note_->setPlainText(shown(row->note));
}

bool LibraryDetails::showFacts(const DemoRow& row)
{
    // The label shows rich text, so values are escaped: a demo named "a<b" would otherwise be read
    // as markup. Both markers are filled in one call, which leaves a "%2" inside a value alone.
    auto field = [](const QString& name, const QString& value) {
        return QStringLiteral("<b>%1</b> %2<br>").arg(name, value.toHtmlEscaped());
    };
    // A demo inside an archive has no path of its own.
    const QString place = row.archive.empty()
        ? field(QStringLiteral("Chemin :"), shown(row.path))
        : field(QStringLiteral("Dans l'archive :"), shown(row.archive)) + field(QStringLiteral("Entrée :"), shown(row.entry));
    const QString facts = field(QStringLiteral("Nom :"), shown(row.name)) + place
        + field(QStringLiteral("Version :"), row.version.empty() ? QStringLiteral("Inconnue") : shown(row.version))
        + field(QStringLiteral("Mod :"), shown(logic::modName(row.mod)))
        + field(QStringLiteral("Maps :"), shown(library::mapList(row.maps)))
        + field(QStringLiteral("Taille :"), shown(library::readableSize(row.size)))
        + field(QStringLiteral("Date :"), LibraryModel::dateText(row.modified))
        + field(QStringLiteral("État :"), model_.stateToolTip(row));
    // The label's own text serves as the record of what was last shown. Only what goes into this
    // text counts as a change; a fact left out of it would not refresh the pane.
    if (facts == facts_->text())
        return false;
    facts_->setText(facts);
    thumbnail_->clear();
    if (!row.maps.empty()) {
        // The first map alone gives the picture. It is scaled to fit the 100 by 100 label with its
        // proportions kept, so 400 by 200 becomes 100 by 50. A picture that cannot be decoded is a
        // null image and leaves the label empty.
        const QImage picture =
            loadJpeg(QStringLiteral(":/maps/%1.jpg").arg(QString::fromUtf8(logic::kMapMarkers.at(row.maps.front()).thumbnail)));
        thumbnail_->setPixmap(QPixmap::fromImage(picture.scaled(thumbnail_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // These copies belonged to the facts just replaced; returning true tells the caller to ask for
    // them again.
    copies_->clear();
    return true;
}

// Each copy by its name and folder below its root; its folder whole in its
// tool tip.
void LibraryDetails::showCopies(std::int64_t id, const std::vector<DemoRow>& copies)
{
    // Drops a list that was asked for one demo but arrives once the pane shows another.
    if (id != rowId_)
        return;
    copies_->clear();
    for (const DemoRow& copy : copies) {
        auto* item = new QListWidgetItem(shown(library::folderInRoot(copy, model_.roots()) + " › " + copy.name), copies_);
        item->setToolTip(shown(copy.path));
        // The id travels with the item, and a double click sends it out through copyChosen().
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(copy.id));
    }
}

void LibraryDetails::showUnsaved(const QString& reason)
{
    unsaved_->setText(reason);
    // An empty pane has rowId_ 0 and shows no mark, whatever the reason given.
    unsaved_->setVisible(rowId_ != 0 && !reason.isEmpty());
}

std::vector<std::string> LibraryDetails::tags() const
{
    return tagsFrom({tags_->text()});
}

std::string LibraryDetails::note() const
{
    return ss(note_->toPlainText());
}

bool LibraryDetails::eventFilter(QObject* watched, QEvent* event)
{
    // Raised whether or not the text has changed; the receiver has to compare if that matters.
    if (watched == note_ && event->type() == QEvent::FocusOut)
        emit edited();
    // The event is passed on, not consumed: the note box must still handle its own loss of focus.
    return QWidget::eventFilter(watched, event);
}
