#pragma once
// Scenes as data: a JSON file of named objects that a scene builder, or a map bundle, turns
// into a scene.
//
//   {
//     "version": 1,
//     "objects": [
//       {
//         "name": "GarageRoom",
//         "children": [
//           {
//             "name": "KeyLight",
//             "tag": "Untagged", "layer": 0, "active": true,
//             "transform": {"position": [0, 4, 0], "rotation": [50, 330, 0], "scale": [1, 1, 1]},
//             "components": [{"type": "Light", "enabled": true, "fields": {"type": "Directional"}}]
//           }
//         ]
//       }
//     ]
//   }
//
// Only "version", "objects" and each object's "name" are required. Rotations are Euler angles
// in degrees. Component types and their fields come from ComponentTypes. A reference names
// another object of the same file by its path from a root ("GarageRoom/KeyLight"); an asset
// field names a resource path.
//
// Reading checks the whole file and keeps one line per fault, naming the file, the object, the
// component and the field ("map.json: object 'City/Lamp': component 'Light': field 'range'
// must be a number from 0 to 3e+38"). A file with any fault builds nothing.
//
// Write() gives the document back as read, in one fixed layout: for any file the game wrote,
// reading it and writing it again gives the same bytes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Json.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

class SceneFile {
  public:
    SceneFile() = default;

    // `file` names the document in error lines (a path, or "bundle:scenes/map1v8.json").
    static SceneFile Parse(std::string_view text, std::string file);
    static SceneFile FromJson(Json document, std::string file);
    static SceneFile Read(const std::string& path);

    // The objects as they stand, as a document: every registered component with the fields
    // that differ from the type's defaults. A component of an unregistered type, or a
    // reference to an object outside the given trees, is a fault.
    static SceneFile Capture(const std::vector<const GameObject*>& roots,
                             std::string file = "captured scene");
    static SceneFile Capture(const Scene& scene);

    bool ok() const { return errors_.empty() && document_.is_object(); }
    const std::vector<std::string>& errors() const { return errors_; }
    const std::string& file() const { return file_; }
    const Json& document() const { return document_; }

    std::string Write() const;  // "" unless ok()
    // Written to a temporary name and renamed into place.
    bool WriteFile(const std::string& path) const;

    // Adds the file's objects to the scene as roots, references bound, live when the scene is.
    // On any fault (a file that did not read, an asset no longer there) it logs each fault,
    // adds nothing and returns false.
    bool Build(Scene& scene) const;
    // A scene builder that builds this document (it keeps its own copy).
    SceneBuilder Builder() const;

  private:
    std::string file_;
    Json document_;
    std::vector<std::string> errors_;
};

// The layout Write() uses, for any JSON document: two-space indents, short lists of plain
// values on one line, UTF-8 texts as they are, and a final newline.
std::string WriteJsonDocument(const Json& document);

}  // namespace kavrel
