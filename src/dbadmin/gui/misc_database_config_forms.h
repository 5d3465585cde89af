#pragma once

// The setup pages of the connections to other programs' libraries: a folder
// of audio files read on the fly, an iTunes library file, and the SQL
// databases of other systems (protocol, host, database and login, and the
// eldoDB base folder).

#include "database/foreign/foreign_sql_databases.h"
#include "database/foreign/itunes_database.h"
#include "database/foreign/playlist_database.h"
#include "dbadmin/gui/base_db_config_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvandi {

class TOnTheFlyDatabaseConfigForm final : public TBaseDatabaseConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TOnTheFlyDatabaseConfigForm, IOnTheFlyDatabase, 1> Class;

    TOnTheFlyDatabaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "...": a folder chooser; the chosen folder goes into the box.
    void ChooseDirectory();

    QLineEdit* DirectoryEdit() const { return fDirectory; }
    QPushButton* ChooseButton() const { return fChoose; }
    QCheckBox* CachedCheck() const { return fCached; }
    QCheckBox* AutoRescanCheck() const { return fAutoRescan; }

private:
    QLineEdit* fDirectory;
    QPushButton* fChoose;
    QCheckBox* fCached;
    QCheckBox* fAutoRescan;
};

class TiTunesDatabaseConfigForm final : public TBaseDatabaseConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TiTunesDatabaseConfigForm, IiTunesDatabase, 1> Class;

    TiTunesDatabaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "...": a file dialog for the library file, starting at the current name.
    void ChooseLibrary();

    QLineEdit* LibraryEdit() const { return fLibrary; }
    QPushButton* ChooseButton() const { return fChoose; }
    QLineEdit* SubstFromEdit() const { return fSubstFrom; }
    QLineEdit* SubstToEdit() const { return fSubstTo; }
    QLineEdit* PatternEdit() const { return fPattern; }
    QLabel* SampleLabel() const { return fSample; }

private:
    // The pattern expanded for the instance's clock.
    void ShowSample();

    QLineEdit* fLibrary;
    QPushButton* fChoose;
    QLineEdit* fSubstFrom;
    QLineEdit* fSubstTo;
    QLineEdit* fPattern;
    QLabel* fSample;
};

class TBaseConfigurableZeosDatabaseConfigForm : public TBaseDatabaseConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TBaseConfigurableZeosDatabaseConfigForm, IConfigurableZeosDatabase, 1> Class;

    // The protocol list holds every protocol of every SQL driver, in driver order.
    TBaseConfigurableZeosDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                            const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                            void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;

    QComboBox* ProtocolCombo() const { return fProtocol; }
    QLineEdit* HostEdit() const { return fHost; }
    QLineEdit* DatabaseEdit() const { return fDatabase; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }

private:
    QComboBox* fProtocol;
    QLineEdit* fHost;
    QLineEdit* fDatabase;
    QLineEdit* fUser;
    QLineEdit* fPassword;
};

class TEldoDBDatabaseConfigForm final : public TBaseConfigurableZeosDatabaseConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TEldoDBDatabaseConfigForm, IEldoDBDatabase, 2> Class;

    TEldoDBDatabaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "...": a folder chooser for the base folder.
    void ChooseBaseDir();

    QLineEdit* BaseDirEdit() const { return fBaseDir; }
    QPushButton* ChooseButton() const { return fChoose; }

private:
    QLineEdit* fBaseDir;
    QPushButton* fChoose;
};

} // namespace korvandi
