// The package tree of the main window: its contents, the check-box rules and the info panel.
#include <QtCore/QDate>
#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>

#include "ElidedLabel.h"
#include "MessageBox.h"
#include "Picture.h"
#include "StringTable.h"
#include "StringUtil.h"
#include "TarnwellGUIDlg.h"
#include "Trace.h"
#include "public/BIOSUpdate.h"
#include "public/OsDetect.h"
#include "public/Support.h"

namespace {

// Converts a std::string, read as UTF-8, into the QString that the Qt widgets take.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Item data role under which a package item keeps its package pointer; in PopulateTree the roots,
// the categories and the BIOS item get none, so PackageOf returns null for them.
constexpr int kPackageRole = Qt::UserRole + 1;

// Only column 0 is read, the column where addItem sets the check state.
bool IsChecked(const QTreeWidgetItem* item) {
    return item->checkState(0) == Qt::Checked;
}

// The file name the info panel shows: the package path, in web mode only its last part.
std::string FileName(const std::string& path, bool internet) {
    if (!internet)
        return path;
    // Only '/' counts as a separator: in web mode "files/net/setup.exe" gives "setup.exe", and a
    // path without '/' comes back whole.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One form for every date of the panel, whatever form its source wrote ("11-11-2013" and
// "11/11/2013" from INF files and descriptions, "31.01.2016" from the BIOS list): year, month,
// day, which no language reads the wrong way round. Anything else is shown as it came.
QString PanelDate(const std::string& text) {
    const QString date = QString::fromStdString(text).trimmed();
    // Both patterns are function statics, so they are built once and reused on every call.
    static const QRegularExpression monthFirst(
        QStringLiteral("^(\\d{1,2})[-/](\\d{1,2})[-/](\\d{4})$"));
    static const QRegularExpression dayFirst(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    int year = 0, month = 0, day = 0;
    // For "11/12/2013" this branch sets month 11, day 12 and year 2013, so the panel shows
    // "2013-11-12"; "31.01.2016" takes the next branch and gives "2016-01-31".
    if (const auto m = monthFirst.match(date); m.hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else if (const auto d = dayFirst.match(date); d.hasMatch()) {
        day = d.captured(1).toInt();
        month = d.captured(2).toInt();
        year = d.captured(3).toInt();
    }
    // When neither pattern matched, all three parts stay 0 and the date is invalid. "13/01/2016"
    // (month 13) is also invalid and is shown as trimmed. An empty source gives an empty date.
    const QDate parsed(year, month, day);
    return parsed.isValid() ? parsed.toString(Qt::ISODate) : date;
}

}  // namespace

// ---- The tree control: check boxes change only through the window's rules.

CPackageEx* CPackageTree::PackageOf(const QTreeWidgetItem* item) {
    // Turns the stored void* back into a package. An item without the role yields an empty
    // QVariant, whose value is null. The caller must know the real type, as ShowPackageInfo does
    // from the item's parent.
    return static_cast<CPackageEx*>(item->data(0, kPackageRole).value<void*>());
}

void CPackageTree::SetPackage(QTreeWidgetItem* item, CPackageEx* package) {
    // Only the pointer is stored and nothing is owned, so the package must stay alive as long as
    // the item can be read.
    item->setData(0, kPackageRole, QVariant::fromValue(static_cast<void*>(package)));
}

// Builds the style option the way the view does for painting, so the rectangle is where the style
// draws this row's indicator and clicks are tested against it.
QRect CPackageTree::CheckBoxRect(QTreeWidgetItem* item) {
    QModelIndex index = indexFromItem(item);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // initViewItemOption sets no per-item features, so the check indicator is declared here;
    // without it the style lays out no indicator area.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.index = index;
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CPackageTree::mousePressEvent(QMouseEvent* event) {
    // A left press inside the box is consumed: the row becomes current and the window decides
    // through toggleRequested whether the state changes. Presses elsewhere keep the default
    // selection behaviour.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && event->button() == Qt::LeftButton &&
        CheckBoxRect(item).contains(event->position().toPoint())) {
        setCurrentItem(item);
        emit toggleRequested(item);
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// A double click on the box is also turned into a toggle request and kept from the base handler,
// so it does not expand or collapse the row.
void CPackageTree::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item && CheckBoxRect(item).contains(event->position().toPoint())) {
        emit toggleRequested(item);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CPackageTree::keyPressEvent(QKeyEvent* event) {
    // Space asks for a toggle of the current row, the keyboard counterpart of a click on its box;
    // other keys, and Space with no current row, go to the base class.
    if (event->key() == Qt::Key_Space && currentItem()) {
        emit toggleRequested(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- Contents

void CTarnwellGUIDlg::InitialiseImageList() {
    // The icons come from the current style's standard set; PopulateTree calls this on every
    // rebuild, so they follow the style in use at that moment.
    QStyle* s = style();
    m_hotfixImage = s->standardIcon(QStyle::SP_BrowserReload);
    m_softwareImage = s->standardIcon(QStyle::SP_FileIcon);
    m_biosImage = s->standardIcon(QStyle::SP_DriveFDIcon);
    m_driversImage = s->standardIcon(QStyle::SP_ComputerIcon);
    m_otherDevicesImage = s->standardIcon(QStyle::SP_MessageBoxQuestion);
}

namespace {

// The image of a device class, by its class GUID, as the system's class image list has one.
QIcon ClassImage(QStyle* style, const std::string& classGuid) {
    struct ClassIcon {
        const char* guid;
        QStyle::StandardPixmap pixmap;
    };
    static const ClassIcon kClasses[] = {
        {"{4d36e972-e325-11ce-bfc1-08002be10318}", QStyle::SP_DriveNetIcon},     // network
        {"{4d36e968-e325-11ce-bfc1-08002be10318}", QStyle::SP_DesktopIcon},      // display
        {"{4d36e96c-e325-11ce-bfc1-08002be10318}", QStyle::SP_MediaVolume},      // sound
        {"{4d36e97d-e325-11ce-bfc1-08002be10318}", QStyle::SP_ComputerIcon},     // system
        {"{745a17a0-74d3-11d0-b6fe-00a0c90f57da}", QStyle::SP_DialogYesButton},  // input
        {"{36fc9e60-c465-11cf-8056-444553540000}", QStyle::SP_DriveCDIcon},      // USB
        {"{4d36e96a-e325-11ce-bfc1-08002be10318}", QStyle::SP_DriveHDIcon},      // storage
    };
    // Compared case-insensitively, so GUIDs written in upper case match too; an unknown or empty
    // GUID falls through to the generic icon.
    for (const ClassIcon& c : kClasses) {
        if (tw::EqualsNoCase(classGuid, c.guid))
            return style->standardIcon(c.pixmap);
    }
    return style->standardIcon(QStyle::SP_FileDialogDetailedView);
}

}  // namespace

void CTarnwellGUIDlg::PopulateTree() {
    TRACE_FUNCTION("CTarnwellGUIDlg::PopulateTree");
    // The panel and the Install button start from their empty state; Install is enabled again
    // below only when something installable is listed.
    ResetInfoPanel();
    m_pInstallButton->setEnabled(false);
    // Painting is paused for the whole rebuild and resumed at the end, so the tree is not
    // repainted after each added item.
    m_pTree->setUpdatesEnabled(false);
    // ShowPackageInfo returns at once while this flag is set, so a current-item change reported
    // during clear() does not reach the panel while the items are being deleted.
    m_bTreeRebuilding = true;
    m_pTree->clear();
    m_bTreeRebuilding = false;
    // clear() deleted the old roots, so the pointers are nulled; the selection rules test them for
    // null to know which branches exist.
    m_hHotfixRoot = m_hDriversRoot = m_hSoftwareRoot = m_hBiosRoot = nullptr;
    // Categories hold pointers to tree items, so they are discarded together with the items.
    m_categories.clear();
    InitialiseImageList();

    // Items are enabled and selectable but not user-checkable, so the view never flips a box by
    // itself; the state changes only through SetCheckedBranch and ToggleItemCheck.
    auto addItem = [](QTreeWidgetItem* parent, const QString& text, const QIcon& image) {
        auto* item = new QTreeWidgetItem(parent, QStringList(text));
        item->setIcon(0, image);
        item->setCheckState(0, Qt::Unchecked);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    auto addRoot = [this, &addItem](int id, const QIcon& image) {
        QTreeWidgetItem* root = addItem(nullptr, CStringTable::Text(id), image);
        m_pTree->addTopLevelItem(root);
        return root;
    };

    // Drivers are grouped in two passes: first one category item per distinct device type, then
    // each package under its category.
    const auto& drivers = m_engine.GetCompatibleDriverPackagesWithoutDependencies();
    if (!drivers.empty()) {
        m_hDriversRoot = addRoot(113, m_driversImage);
        int questionMarks = 0;
        // Matching ignores case, so "Display" and "display" share one category; packages with an
        // empty device type all share the category whose class name is empty.
        auto findCategory = [this](const CPackageDriver* package) -> Category* {
            for (Category& c : m_categories) {
                if (tw::EqualsNoCase(c.className, package->m_sDeviceType))
                    return &c;
            }
            return nullptr;
        };
        for (CPackageDriver* package : drivers) {
            if (findCategory(package))
                continue;
            TRACE_INTERNAL(::tw::trace::kInfo, "Adding driver package to tree (0).", "ID:%s",
                           package->GetID().c_str());
            // Only the first package of each device type gets this far. It decides the category's
            // image and text, which later packages of that type reuse: the generic image and the
            // fallback text when the type is empty, otherwise the image for its class GUID.
            QIcon image = package->m_sDeviceType.empty()
                              ? m_otherDevicesImage
                              : ClassImage(style(), package->m_sClassGuid);
            QString text = package->m_sDeviceType.empty() ? CStringTable::Text(154)
                                                          : Q(package->m_sDeviceType);
            QTreeWidgetItem* item = addItem(m_hDriversRoot, text, image);
            // Question marks are counted only while the state is still 0, so only the first
            // population that lists drivers decides it.
            if (m_nQuestionMarkState == 0 && item->text(0).contains(QStringLiteral("???")))
                ++questionMarks;
            // The item pointer stays valid until the next clear(); the stored image is reused for
            // every package of this category.
            m_categories.push_back({item, package->m_sDeviceType, image});
        }
        for (CPackageDriver* package : drivers) {
            // Never null here, because the first pass added a category for every device type in
            // this same list.
            Category* category = findCategory(package);
            TRACE_INTERNAL(::tw::trace::kInfo, "Adding driver package to tree (1).", "ID:%s",
                           package->GetID().c_str());
            QTreeWidgetItem* item =
                addItem(category->item, Q(package->GetDescription()), category->image);
            CPackageTree::SetPackage(item, package);
            category->item->setExpanded(true);
        }
        m_hDriversRoot->setExpanded(true);
        // Everything in the branch starts checked: root, categories and packages alike.
        SetCheckedBranch(m_hDriversRoot, true);
        if (m_nQuestionMarkState == 0) {
            const int count = static_cast<int>(m_categories.size());
            const double ratio = count ? static_cast<double>(questionMarks) / count : 0.0;
            TRACE_INTERNAL(::tw::trace::kInfo, "",
                           "iQuestionMarks: %d - ItemsCount: %d - Ratio: %f", questionMarks, count,
                           ratio);
            // The result is 1 or 3, never 0, so later rebuilds neither count again nor change it.
            m_nQuestionMarkState = QuestionMarkState(questionMarks, count);
        }
    }

    const auto& applications = m_engine.GetCompatibleApplicationPackagesWithoutDependencies();
    if (!applications.empty()) {
        m_hSoftwareRoot = addRoot(156, m_softwareImage);
        for (CPackageApplication* package : applications) {
            // Applications that name a parent package are left out; those without a parent, or
            // without application details, are listed.
            if (package->Application() && !package->Application()->GetParentPackageID().empty())
                continue;
            QTreeWidgetItem* item =
                addItem(m_hSoftwareRoot, Q(package->GetDescription()), m_softwareImage);
            CPackageTree::SetPackage(item, package);
        }
        m_hSoftwareRoot->setExpanded(true);
        SetCheckedBranch(m_hSoftwareRoot, true);
    }

    const auto& hotfixes = m_engine.GetCompatibleHotfixes();
    if (!hotfixes.empty()) {
        m_hHotfixRoot = addRoot(115, m_hotfixImage);
        for (CHotfix* hotfix : hotfixes) {
            QTreeWidgetItem* item =
                addItem(m_hHotfixRoot, Q(hotfix->GetDescription()), m_hotfixImage);
            CPackageTree::SetPackage(item, hotfix);
        }
        m_hHotfixRoot->setExpanded(true);
        SetCheckedBranch(m_hHotfixRoot, true);
    }

    // Install is enabled when drivers, applications or hotfixes are listed; a BIOS update alone
    // leaves it disabled.
    if (!drivers.empty() || !applications.empty() || !hotfixes.empty())
        m_pInstallButton->setEnabled(true);

    CBIOSUpdate* bios = m_engine.GetBIOSUpdate();
    // The BIOS entry appears only in web mode. Its item has no package pointer and, unlike the
    // other branches, starts unchecked; checking it later clears the other branches (see
    // ToggleItemCheck).
    if (bios && bios->GetPackage() && m_engine.IsInternetMode()) {
        m_hBiosRoot = addRoot(201, m_biosImage);
        addItem(m_hBiosRoot, Q(bios->GetPackage()->GetDescription()), m_biosImage);
        m_hBiosRoot->setExpanded(true);
    }

    // The first root that is not the BIOS root is scrolled to the top; with none of them, nothing
    // is scrolled.
    QTreeWidgetItem* first = m_hDriversRoot    ? m_hDriversRoot
                             : m_hSoftwareRoot ? m_hSoftwareRoot
                                               : m_hHotfixRoot;
    m_bWelcomePicture = false;
    // With any root the tree replaces the welcome frame; an empty tree shows the welcome panel and
    // its message instead.
    if (m_pTree->topLevelItemCount() > 0) {
        m_pWelcomeFrame->hide();
        m_pWelcomePicture->hide();
        m_pInfoText->hide();
        m_pTree->show();
    } else {
        // Beside the tick, from 187 pixels down the window (the panel's own corner is higher).
        ShowPanel(213, 187 - m_pWelcomeFrame->y(), CStringTable::Text(157));
    }
    if (first)
        m_pTree->scrollToItem(first, QAbstractItemView::PositionAtTop);
    m_pTree->setUpdatesEnabled(true);
    update();
}

int CTarnwellGUIDlg::QuestionMarkState(int questionMarks, int categories) {
    if (questionMarks <= 0 || categories <= 0)
        return 1;
    return static_cast<double>(questionMarks) / categories > 0.3 ? 3 : 1;
}

// ---- Selection rules

void CTarnwellGUIDlg::SetCheckedBranch(QTreeWidgetItem* item, bool checked) {
    // Sets the item and, depth first, every descendant to the same state, without applying any
    // selection rule.
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < item->childCount(); ++i)
        SetCheckedBranch(item->child(i), checked);
}

bool CTarnwellGUIDlg::IsBranchChecked(QTreeWidgetItem* root) const {
    // A null root, meaning an absent branch, counts as unchecked, so callers can pass root
    // pointers that may be null.
    if (!root)
        return false;
    if (IsChecked(root))
        return true;
    for (int i = 0; i < root->childCount(); ++i) {
        if (IsBranchChecked(root->child(i)))
            return true;
    }
    return false;
}

int CTarnwellGUIDlg::CountCheckedItems(bool bChecking) const {
    int count = 0;
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
        if (IsChecked(*it))
            ++count;
    }
    // Called before the toggled item flips. Its descendants and ancestors are already updated, so
    // the item's own pending change is added (+1) or removed (-1) by hand. For example, if three
    // items are checked and a leaf with no checked relatives is unchecked, the result is 3 - 1 =
    // 2.
    return count + (bChecking ? 1 : -1);
}

bool CTarnwellGUIDlg::ToggleItemCheck(QTreeWidgetItem* item) {
    // Returns false when the user cancels. Descendants and ancestors are updated here, but the
    // item's own box is left to the caller, which flips it only on true.
    const bool checking = !IsChecked(item);
    // inBios covers the BIOS root and its item. When checking, the BIOS branch and the other
    // branches exclude each other.
    const bool inBios = m_hBiosRoot && (item == m_hBiosRoot || item->parent() == m_hBiosRoot);
    if (checking && (inBios || IsBranchChecked(m_hBiosRoot))) {
        // Checking an ordinary item while the BIOS is chosen asks first and, on OK, unchecks the
        // BIOS branch.
        if (!inBios) {
            if (ShowMessageBox(this, CStringTable::Text(202), QMessageBox::Question,
                               QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return false;
            SetCheckedBranch(m_hBiosRoot, false);
        } else if (IsBranchChecked(m_hDriversRoot) || IsBranchChecked(m_hSoftwareRoot) ||
                   IsBranchChecked(m_hHotfixRoot)) {
            // Checking the BIOS while anything else is chosen asks first and, on OK, unchecks
            // every existing other branch.
            if (ShowMessageBox(this, CStringTable::Text(203), QMessageBox::Question,
                               QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return false;
            for (QTreeWidgetItem* root : {m_hDriversRoot, m_hSoftwareRoot, m_hHotfixRoot}) {
                if (root)
                    SetCheckedBranch(root, false);
            }
        }
    }
    // The item's whole subtree follows it: checking a category checks all its packages, and
    // unchecking it clears them.
    for (int i = 0; i < item->childCount(); ++i)
        SetCheckedBranch(item->child(i), checking);

    // Walks upward, remembering which child leads to each parent, so the sibling test skips the
    // branch being changed.
    QTreeWidgetItem* child = item;
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        bool othersChecked = true;
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i) != child && !IsChecked(parent->child(i)))
                othersChecked = false;
        }
        if (!checking || !othersChecked) {
            // Unchecking clears every ancestor; a parent with another unchecked child stays as
            // it is, and everything above it is cleared.
            QTreeWidgetItem* from = checking ? parent->parent() : parent;
            for (; from; from = from->parent())
                from->setCheckState(0, Qt::Unchecked);
            break;
        }
        // All siblings are checked, so the parent becomes checked and the walk goes on. Checking
        // the last unchecked package of a category checks the category, and also the drivers root
        // if every other category is checked.
        parent->setCheckState(0, Qt::Checked);
        child = parent;
    }
    // Install stays enabled while at least one box will be checked once the caller has flipped the
    // item.
    m_pInstallButton->setEnabled(CountCheckedItems(checking) > 0);
    return true;
}

void CTarnwellGUIDlg::ToggleAndFlip(QTreeWidgetItem* item) {
    // Nothing toggles while the window is busy.
    if (m_bBusy || !item)
        return;
    // The flip comes after ToggleItemCheck because that method reads the item's old state to
    // choose between checking and unchecking.
    if (ToggleItemCheck(item))
        item->setCheckState(0, IsChecked(item) ? Qt::Unchecked : Qt::Checked);
}

// ---- Info panel

void CTarnwellGUIDlg::ResetInfoPanel() {
    // Each line keeps its label from the string table followed by "-", and the two ID lines are
    // emptied.
    const QString none = QStringLiteral("-");
    m_pInfoManufacturer->SetFullText(CStringTable::Text(124) + none);
    m_pInfoVersion->SetFullText(CStringTable::Text(125) + none);
    m_pInfoDate->SetFullText(CStringTable::Text(126) + none);
    m_pInfoFile->SetFullText(CStringTable::Text(127) + none);
    m_pInfoId->SetFullText({});
    m_pInfoDeviceId->SetFullText({});
}

void CTarnwellGUIDlg::ShowPackageInfo(QTreeWidgetItem* item) {
    // Ignored while busy, during a rebuild, for no item or for an empty tree.
    if (m_bBusy || m_bTreeRebuilding || !item || m_pTree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* parent = item->parent();
    CPackageEx* package = CPackageTree::PackageOf(item);
    const bool internet = m_engine.IsInternetMode();
    // The branch is chosen by the item's parent, which also fixes the package's real type for the
    // static casts below; a root (no parent) or a driver category shows the empty panel.
    if (!parent || parent == m_hDriversRoot) {
        ResetInfoPanel();
    } else if (parent == m_hHotfixRoot && package) {
        auto* hotfix = static_cast<CHotfix*>(package);
        m_pInfoManufacturer->SetFullText(CStringTable::Text(124) + QStringLiteral("Microsoft"));
        m_pInfoVersion->SetFullText(CStringTable::Text(125) + Q(hotfix->GetKbId()));
        // Hotfixes carry no date here, so the date line shows "-".
        m_pInfoDate->SetFullText(CStringTable::Text(126) + QStringLiteral("-"));
        m_pInfoFile->SetFullText(CStringTable::Text(127) +
                                 Q(FileName(hotfix->GetPath(), internet)));
        m_pInfoId->SetFullText(QStringLiteral("ID:\t\t") + Q(hotfix->GetID()));
        m_pInfoDeviceId->SetFullText({});
    } else if (parent == m_hSoftwareRoot && package) {
        auto* application = static_cast<CPackageApplication*>(package);
        CApplication* details = application->Application();
        // An application package may have no details; its manufacturer, version and date lines
        // then show only their labels.
        m_pInfoManufacturer->SetFullText(CStringTable::Text(124) +
                                         Q(details ? details->GetManufacturer() : ""));
        m_pInfoVersion->SetFullText(CStringTable::Text(125) +
                                    Q(details ? details->GetVersion() : ""));
        m_pInfoDate->SetFullText(CStringTable::Text(126) +
                                 PanelDate(details ? details->GetReleaseDate() : ""));
        m_pInfoFile->SetFullText(CStringTable::Text(127) +
                                 Q(FileName(application->GetPath(), internet)));
        m_pInfoId->SetFullText(QStringLiteral("ID:\t\t") + Q(application->GetID()));
        m_pInfoDeviceId->SetFullText({});
    } else if (parent == m_hBiosRoot) {
        // The BIOS item carries no package pointer, so its data comes from the engine.
        CBIOSUpdate* bios = m_engine.GetBIOSUpdate();
        CBIOSPackage* biosPackage = bios ? bios->GetPackage() : nullptr;
        if (!biosPackage) {
            ResetInfoPanel();
            return;
        }
        m_pInfoManufacturer->SetFullText(CStringTable::Text(124) + QStringLiteral("Veyra"));
        m_pInfoVersion->SetFullText(
            CStringTable::Text(125) +
            Q(biosPackage->GetVersionMajor() + " " + biosPackage->GetVersionMinor()));
        m_pInfoDate->SetFullText(CStringTable::Text(126) +
                                 PanelDate(biosPackage->GetDateFormatted()));
        m_pInfoFile->SetFullText({});
        m_pInfoDeviceId->SetFullText({});
        // The ID line is used for the file size and stays empty when the size is 0.
        if (biosPackage->GetFileSize() != 0)
            m_pInfoId->SetFullText(CStringTable::Text(200) +
                                   Q(CSupport::FormatFileSize(biosPackage->GetFileSize())));
        else
            m_pInfoId->SetFullText({});
    } else if (package) {
        // Any other item with a package sits under a driver category, so it is a driver.
        auto* driver = static_cast<CPackageDriver*>(package);
        m_pInfoManufacturer->SetFullText(CStringTable::Text(124) + Q(driver->m_sManufacturer));
        m_pInfoVersion->SetFullText(CStringTable::Text(125) + Q(driver->m_sInfVersion));
        m_pInfoDate->SetFullText(CStringTable::Text(126) + PanelDate(driver->m_sInfDate));
        m_pInfoFile->SetFullText(CStringTable::Text(127) +
                                 Q(FileName(driver->GetPath(), internet)));
        m_pInfoId->SetFullText(CStringTable::Text(224) + Q(driver->GetID()));
        m_pInfoDeviceId->SetFullText(CStringTable::Text(109) + Q(driver->m_sMatchedHardwareID));
    }
}
