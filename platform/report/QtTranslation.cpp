#include "QtTranslation.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kavreport {

namespace {

struct Supplied {
  const char* context;
  const char* source;
  const char* hungarian;  // UTF-8
};

// Texts of Qt's print dialog and file dialog that Qt's Hungarian catalogue leaves in English,
// or words so that they read alike.
constexpr Supplied kSupplied[] = {
    {"QPrintSettingsOutput", "Double Sided Printing", "Kétoldalas nyomtatás"},
    {"QPrintSettingsOutput", "Off", "Ki"},
    {"QPrintSettingsOutput", "Long side binding", "Kötés a hosszú oldalon"},
    {"QPrintSettingsOutput", "Short side binding", "Kötés a rövid oldalon"},
    {"QPrintSettingsOutput", "Pages", "Oldalak"},
    {"QPrintSettingsOutput",
     "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated "
     "by a hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
     "Oldalakat vagy tartományokat adjon meg vesszővel elválasztva. Egy tartomány két, kötőjellel "
     "elválasztott szám. Például: a 3,5-7,9 a 3., 5., 6., 7. és 9. oldalt nyomtatja."},
    {"QPrintDialog", "File exists", "A fájl már létezik"},
    {"QPrintDialog", "Invalid Pages Definition", "Hibás oldalmegadás"},
    {"QPrintDialog",
     "%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' to "
     "define ranges and make sure ranges do not intersect with each other.",
     "A(z) %1 formája hibás. Az oldalakat és a tartományokat vesszővel válassza el, a tartomány "
     "két végét kötőjellel, és a tartományok ne fedjék egymást."},
    // Qt names the print dialog's unfold button like the tab it unfolds ("Beállítások"), beside
    // a confirm button "Beállítás": it says what it unfolds instead.
    {"QPrintDialog", "&Options >>", "&Másolatok és nyomtatási mód >>"},
    {"QPrintDialog", "&Options <<", "&Másolatok és nyomtatási mód <<"},
    {"QAbstractFileIconProvider", "Drive", "Meghajtó"},
    {"QAbstractFileIconProvider", "Folder", "Mappa"},
};

// Answers only for the texts above; every other text goes on to Qt's catalogue.
class SuppliedTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;

  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (!context || !source) return QString();
    for (const Supplied& s : kSupplied) {
      if (std::strcmp(s.context, context) == 0 && std::strcmp(s.source, source) == 0)
        return QString::fromUtf8(s.hungarian);
    }
    return QString();
  }
  bool isEmpty() const override { return false; }
};

}  // namespace

bool InstallQtHungarian(QCoreApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
  bool found = true;
  auto* catalogue = new QTranslator(&app);  // lives as long as the application
  if (catalogue->load(QStringLiteral("qtbase_hu"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(catalogue);
  } else {
    delete catalogue;
    found = false;
  }
  // Installed last, so asked first.
  QCoreApplication::installTranslator(new SuppliedTexts(&app));
  return found;
}

QCollator HungarianCollator() {
  QCollator collator{QLocale(QLocale::Hungarian, QLocale::Hungary)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(false);
  return collator;
}

void SortHungarian(QComboBox* combo) {
  std::vector<std::pair<QString, QVariant>> items;
  for (int i = 0; i < combo->count(); ++i)
    items.emplace_back(combo->itemText(i), combo->itemData(i));
  const QCollator collator = HungarianCollator();
  std::stable_sort(items.begin(), items.end(), [&collator](const auto& a, const auto& b) {
    return collator.compare(a.first, b.first) < 0;
  });
  combo->clear();
  for (const auto& [text, data] : items) combo->addItem(text, data);
  combo->setCurrentIndex(-1);
}

}  // namespace kavreport
