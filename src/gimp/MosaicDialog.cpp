#include "MosaicDialog.h"

#include <libgimp/gimpui.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "DrawablePixels.h"

namespace zel::gimp {

namespace {

// What the preview shows: the mosaic of the whole drawable, as the run will write it, made again
// only when a setting changes (scrolling the preview reuses it).
struct PreviewState {
  gint32 drawable = -1;
  const MosaicSettings* settings = nullptr;
  std::optional<TIEBitmap> source;  // the drawable's colour, read at the first update
  TIEBitmap mosaic;
  std::optional<MosaicSettings> mosaic_settings;  // what `mosaic` was made with

  const TIEBitmap& Mosaic() {
    if (!source) source = ReadColour(drawable);
    if (mosaic_settings != *settings) {
      mosaic = *source;
      ApplyMosaic(mosaic, *settings);
      mosaic_settings = *settings;
    }
    return mosaic;
  }
};

void UpdatePreview(GimpPreview* preview, PreviewState* state) {
  GeglRectangle area{};
  gimp_preview_get_position(preview, &area.x, &area.y);
  gimp_preview_get_size(preview, &area.width, &area.height);
  try {
    const PreviewPixels pixels = MosaicPreview(state->drawable, state->Mosaic(), area);
    gimp_preview_draw_buffer(preview, pixels.bytes.data(), pixels.rowstride);
  } catch (const std::exception&) {
    // The preview stays as it was; the same failure is reported if the user runs the filter.
  }
}

// A slider with a number entry for `param`: the slider spans the window's range, the entry the
// procedure's wider one.
GtkObject* AddScale(GtkTable* table, int row, const IntParam& param, std::int32_t value) {
  const std::string text = std::string("_") + param.label + ":";
  return gimp_scale_entry_new(table, 0, row, text.c_str(), 200, 4, value, param.min, param.max, 1,
                              param.page, 0, FALSE, param.tool_min, param.tool_max, param.help,
                              nullptr);
}

GtkWidget* AddCheck(GtkBox* box, const BoolParam& param, std::int32_t* value) {
  GtkWidget* check = gtk_check_button_new_with_label(param.label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), *value != 0);
  gimp_help_set_help_data(check, param.help, nullptr);
  gtk_box_pack_start(box, check, FALSE, FALSE, 0);
  gtk_widget_show(check);
  g_signal_connect(check, "toggled", G_CALLBACK(gimp_toggle_button_update), value);
  return check;
}

}  // namespace

bool MosaicDialog(gint32 drawable, MosaicSettings& settings) {
  gimp_ui_init("zelmara-mosaic", FALSE);

  GtkWidget* dialog = gimp_dialog_new("Zelmara Mosaic", "zelmara-mosaic", nullptr,
                                      static_cast<GtkDialogFlags>(0), nullptr, nullptr, "_Cancel",
                                      GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL,
                                          -1);
  gimp_window_set_transient(GTK_WINDOW(dialog));

  GtkWidget* main_box = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(main_box), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), main_box, TRUE, TRUE,
                     0);
  gtk_widget_show(main_box);

  PreviewState state;
  state.drawable = drawable;
  state.settings = &settings;
  GtkWidget* preview = gimp_drawable_preview_new_from_drawable_id(drawable);
  gtk_box_pack_start(GTK_BOX(main_box), preview, TRUE, TRUE, 0);
  gtk_widget_show(preview);
  g_signal_connect(preview, "invalidated", G_CALLBACK(UpdatePreview), &state);

  GtkWidget* table = gtk_table_new(2, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_box_pack_start(GTK_BOX(main_box), table, FALSE, FALSE, 0);
  gtk_widget_show(table);
  struct Scale {
    const IntParam& param;
    std::int32_t* value;
  };
  const Scale scales[] = {{kCellSizeParam, &settings.cell_size},
                          {kRandomnessParam, &settings.randomness}};
  for (int row = 0; row < 2; ++row) {
    GtkObject* adjustment = AddScale(GTK_TABLE(table), row, scales[row].param, *scales[row].value);
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                     scales[row].value);
    g_signal_connect_swapped(adjustment, "value-changed", G_CALLBACK(gimp_preview_invalidate),
                             preview);
  }

  GtkWidget* checks = gtk_vbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(main_box), checks, FALSE, FALSE, 0);
  gtk_widget_show(checks);
  for (auto [param, value] :
       {std::pair{&kEdgesParam, &settings.edges}, std::pair{&kEmbossParam, &settings.emboss}}) {
    g_signal_connect_swapped(AddCheck(GTK_BOX(checks), *param, value), "toggled",
                             G_CALLBACK(gimp_preview_invalidate), preview);
  }

  GtkWidget* seed_row = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(main_box), seed_row, FALSE, FALSE, 0);
  gtk_widget_show(seed_row);
  GtkWidget* seed_label = gtk_label_new_with_mnemonic("S_eed:");
  gtk_box_pack_start(GTK_BOX(seed_row), seed_label, FALSE, FALSE, 0);
  gtk_widget_show(seed_label);
  GtkWidget* seed = gimp_random_seed_new(&settings.seed, &settings.new_seed_each_time);
  gtk_label_set_mnemonic_widget(GTK_LABEL(seed_label),
                                GTK_WIDGET(GIMP_RANDOM_SEED_SPINBUTTON(seed)));
  gtk_button_set_label(GTK_BUTTON(GIMP_RANDOM_SEED_TOGGLE(seed)), "New seed each _time");
  gimp_help_set_help_data(GTK_WIDGET(GIMP_RANDOM_SEED_TOGGLE(seed)),
                          "Draw a new seed each time the filter runs, so every run gives a "
                          "new pattern",
                          nullptr);
  gtk_box_pack_start(GTK_BOX(seed_row), seed, FALSE, FALSE, 0);
  gtk_widget_show(seed);
  g_signal_connect_swapped(GIMP_RANDOM_SEED_SPINBUTTON_ADJ(seed), "value-changed",
                           G_CALLBACK(gimp_preview_invalidate), preview);

  gtk_widget_show(dialog);
  const bool ok = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return ok;
}

}  // namespace zel::gimp
