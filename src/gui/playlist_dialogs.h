#pragma once

// The open and save playlist dialogs with the registered import and export
// filters, and importing files into a new playlist, each with a progress
// window where the caller gives none.

#include <optional>
#include <string>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "gui/modal_prompts.h"

namespace korvandi {

class IDatabase;
class IPlaylist;
class IStrings;

// Where the dialogs remember the filter chosen last (from 1).
inline constexpr const char* kPreferencesCategory = "preferences";
inline constexpr const char* kOpenPlaylistSection = "OpenPlaylist";
inline constexpr const char* kSavePlaylistSection = "SavePlaylist";
inline constexpr const char* kFilterIndexKey = "FilterIndex";

// Loads each file into a new playlist appended to ioPlaylists, through the
// import filter class of the dialog's filter index (iClasses: filter n is
// class n - 2), or through the playlist's own loader for filter 1 ("all
// supported files") or a filter past the classes. Reports on iProgress (a
// sub-indicator per file); cancelling empties ioPlaylists and answers false.
// The progress is stopped also when a filter fails, whose failure passes on.
bool LoadChosenPlaylists(const TRef<IInstanceData>& iInstance, const std::vector<std::string>& iFiles,
                         int iFilterIndex, const std::vector<TRef<IFactoryClass>>& iClasses,
                         std::vector<std::string>* oFileNames, const TRef<IDatabase>& iReferenceDatabase,
                         const TRef<IProgressIndicator>& iProgress,
                         std::vector<TRef<IPlaylist>>& ioPlaylists);

// The open dialog over the registered import filters; each chosen file is
// loaded into a new playlist appended to ioPlaylists, its name appended to
// oFileNames when given. Without iProgress nothing reports. False when the
// dialog or the progress was cancelled.
bool ExecuteOpenPlaylistDialog(const TRef<IInstanceData>& iInstance,
                               std::vector<TRef<IPlaylist>>& ioPlaylists, const std::string& iTitle,
                               std::vector<std::string>* oFileNames,
                               const TRef<IDatabase>& iReferenceDatabase, TRef<IProgressIndicator> iProgress,
                               bool iMultiSelect);
// The same dialog; the loaded playlists go into iTarget one after the other
// (the first replaces its content, the others are appended with metadata).
bool LoadPlaylistFiles(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iTarget,
                       const std::string& iTitle, std::vector<std::string>* oFileNames,
                       const TRef<IDatabase>& iReferenceDatabase, const TRef<IProgressIndicator>& iProgress,
                       bool iMultiSelect);
// LoadPlaylistFiles and ExecuteOpenPlaylistDialog with a progress window of their own.
bool OpenPlaylistWithProgress(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iTarget,
                              const std::string& iTitle, std::vector<std::string>* oFileNames,
                              const TRef<IDatabase>& iReferenceDatabase, bool iMultiSelect);
bool OpenPlaylistWithProgressEx(const TRef<IInstanceData>& iInstance,
                                std::vector<TRef<IPlaylist>>& ioPlaylists, const std::string& iTitle,
                                std::vector<std::string>* oFileNames,
                                const TRef<IDatabase>& iReferenceDatabase, bool iMultiSelect);

// The save dialog over the registered export filters; the chosen filter's
// exporter writes the playlist. ioFileName is offered and receives the
// chosen name. Without iProgress a progress window reports. False when
// cancelled.
bool ExecuteSavePlaylistDialog(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iPlaylist,
                               const std::string& iTitle, TRef<IProgressIndicator> iProgress,
                               std::string& ioFileName);

// A new temporary playlist holding the files (and the audio files of
// folders), read one after the other while a progress window shows how far it
// got. No list is locked while the window lets events run. Cancelling keeps
// the files read so far.
TRef<IPlaylist> ImportFilesWithProgress(const TRef<IInstanceData>& iInstance, const TRef<IStrings>& iFiles);

} // namespace korvandi
