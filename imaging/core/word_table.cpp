#include "imaging/core/word_table.h"

#include <array>

#include "platform/forms.h"
#include "platform/sysutils.h"

namespace zv {

namespace {

std::array<std::string, WordTableLanguages * WordTableIds>& Table() {
  static std::array<std::string, WordTableLanguages * WordTableIds> Words;
  return Words;
}

// The rows, each in its language's code page (the traditional Chinese row too is held in code page 936).
// Every row has a word for every id, but for the Polish row's "Rate", which is empty and shows English.
const char* const kEnglish[WordTableIds] = {
    "Preview",
    "Original",
    "Result",
    "OK",
    "Cancel",
    "Lock preview",
    "Copy Result to Original",
    "Contrast",
    "Brightness",
    "Hue",
    "Saturation",
    "Value",
    "Base color",
    "New color",
    "Luminosity",
    "Red",
    "Green",
    "Blue",
    "Filter values",
    "Presets",
    "Divisor",
    "Load",
    "Save",
    "Equalization",
    "Threshold",
    "Equalize",
    "Histogram",
    "Gray",
    "Light",
    "Left",
    "Top",
    "Width",
    "Height",
    "Color",
    "Original image quantity",
    "Lens",
    "Refraction",
    "Parameters Preview",
    "Quality",
    "DCT method",
    "Smoothing factor",
    "Gray scale",
    "Optimal Huffman",
    "Original size",
    "Compressed size",
    "Advanced",
    "Progressive",
    "Compression",
    "Image index",
    "Photometric",
    "Scanned document info",
    "Name",
    "Description",
    "Page name",
    "Page number",
    "of",
    "Horiz. Position (inch)",
    "Vert. Position (inch)",
    "Colors",
    "Transparent",
    "Transparent color",
    "Interlaced",
    "Background",
    "Horiz. Position",
    "Vert. Position",
    "Delay time",
    "Filter",
    "Wave",
    "Amplitude",
    "Wave length",
    "Phase",
    "Reflective",
    "User filter",
    "Morphing filters",
    "Window size",
    "Maximum",
    "Minimum",
    "Opening",
    "Closing",
    "Rotate",
    "Flip",
    "Horizontal",
    "Vertical",
    "Frequency domain image",
    "Select the region to clean",
    "Clear",
    "Reset",
    "Animate",
    "Load filter",
    "Save filter",
    "Bump map",
    "Print",
    "Margins",
    "inches",
    "Right",
    "Bottom",
    "Position",
    "Size",
    "Normal",
    "Fit to page",
    "Stretch to page",
    "Specified size",
    "Gamma correction",
    "Value",
    "Print Setup",
    "Left Margin",
    "Top Margin",
    "Right Margin",
    "Bottom Margin",
    "Location/size",
    "Top Left",
    "Top Center",
    "Top Right",
    "Center Left",
    "Center",
    "Center Right",
    "Bottom Left",
    "Bottom Center",
    "Bottom Right",
    "Close",
    "Apply",
    "Measure Units",
    "Units",
    "Rate",
    "All graphics",
    "Video for Windows",
    "File",
    "Mem",
    "Automatically updates your preview with the changes you have selected",
    "Print All",
    "Print Selected",
    "Common Graphic Files",
    "All Files",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Sharpen",
    "Channels",
    "pixel",
    "frames",
    "bit",
    "byte",
    "dpi",
    "KB",
    "Fit",
};

const char* const kItalian[WordTableIds] = {
    "Anteprima",
    "Originale",
    "Risultato",
    "OK",
    "Annulla",
    "Blocca anteprima",
    "Copia risultato nell'originale",
    "Contrasto",
    "Luminosit\340",  // 8: Luminosità
    "Tonalit\340",  // 9: Tonalità
    "Saturazione",
    "Valore",
    "Colore base",
    "Nuovo colore",
    "Luminanza",
    "Rosso",
    "Verde",
    "Blu",
    "Valori del filtro",
    "Predefiniti",
    "Divisore",
    "Carica",
    "Salva",
    "Equalizzazione",
    "Soglia",
    "Equalizza",
    "Istogramma",
    "Grigio",
    "Luce",
    "Sinistra",
    "Alto",
    "Larghezza",
    "Altezza",
    "Colore",
    "Quantit\340 immagine originale",  // 34: Quantità immagine originale
    "Lente",
    "Rifrazione",
    "Anteprima parametri",
    "Qualit\340",  // 38: Qualità
    "Metodo DCT",
    "Fattore di smussatura",
    "Scala di grigi",
    "Huffman ottimale",
    "Dimensione originale",
    "Dimensione compressa",
    "Avanzate",
    "Progressivo",
    "Compressione",
    "Indice immagine",
    "Fotometrico",
    "Informazioni documento acquisito",
    "Nome",
    "Descrizione",
    "Nome pagina",
    "Numero pagina",
    "di",
    "Posizione oriz. (pollici)",
    "Posizione vert. (pollici)",
    "Colori",
    "Trasparente",
    "Colore trasparente",
    "Interlacciato",
    "Sfondo",
    "Posizione oriz.",
    "Posizione vert.",
    "Tempo di ritardo",
    "Filtro",
    "Onda",
    "Ampiezza",
    "Lunghezza d'onda",
    "Fase",
    "Riflessione",
    "Filtro utente",
    "Filtri morfologici",
    "Dimensione finestra",
    "Massimo",
    "Minimo",
    "Apertura",
    "Chiusura",
    "Ruota",
    "Capovolgi",
    "Orizzontale",
    "Verticale",
    "Immagine nel dominio della frequenza",
    "Seleziona la regione da pulire",
    "Cancella",
    "Ripristina",
    "Anima",
    "Carica filtro",
    "Salva filtro",
    "Mappa di rilievo",
    "Stampa",
    "Margini",
    "pollici",
    "Destra",
    "Basso",
    "Posizione",
    "Dimensione",
    "Normale",
    "Adatta alla pagina",
    "Estendi alla pagina",
    "Dimensione specificata",
    "Correzione gamma",
    "Valore",
    "Imposta stampa",
    "Margine sinistro",
    "Margine superiore",
    "Margine destro",
    "Margine inferiore",
    "Posizione/dimensione",
    "In alto a sinistra",
    "In alto al centro",
    "In alto a destra",
    "Al centro a sinistra",
    "Centro",
    "Al centro a destra",
    "In basso a sinistra",
    "In basso al centro",
    "In basso a destra",
    "Chiudi",
    "Applica",
    "Unit\340 di misura",  // 121: Unità di misura
    "Unit\340",  // 122: Unità
    "Frequenza",
    "Tutti i grafici",
    "Video per Windows",
    "File",
    "Memoria",
    "Aggiorna automaticamente l'anteprima con le modifiche selezionate",
    "Stampa tutto",
    "Stampa selezione",
    "File grafici comuni",
    "Tutti i file",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Nitidezza",
    "Canali",
    "pixel",
    "fotogrammi",
    "bit",
    "byte",
    "dpi",
    "KB",
    "Adatta",
};

const char* const kGerman[WordTableIds] = {
    "Vorschau",
    "Original",
    "Ergebnis",
    "OK",
    "Abbrechen",
    "Vorschau sperren",
    "Ergebnis ins Original kopieren",
    "Kontrast",
    "Helligkeit",
    "Farbton",
    "S\344ttigung",  // 10: Sättigung
    "Wert",
    "Grundfarbe",
    "Neue Farbe",
    "Leuchtkraft",
    "Rot",
    "Gr\374n",  // 16: Grün
    "Blau",
    "Filterwerte",
    "Vorgaben",
    "Divisor",
    "Laden",
    "Speichern",
    "Ausgleich",
    "Schwellwert",
    "Ausgleichen",
    "Histogramm",
    "Grau",
    "Licht",
    "Links",
    "Oben",
    "Breite",
    "H\366he",  // 32: Höhe
    "Farbe",
    "Anteil des Originalbildes",
    "Linse",
    "Brechung",
    "Parametervorschau",
    "Qualit\344t",  // 38: Qualität
    "DCT-Methode",
    "Gl\344ttungsfaktor",  // 40: Glättungsfaktor
    "Graustufen",
    "Optimaler Huffman",
    "Originalgr\366\337e",  // 43: Originalgröße
    "Komprimierte Gr\366\337e",  // 44: Komprimierte Größe
    "Erweitert",
    "Progressiv",
    "Komprimierung",
    "Bildindex",
    "Photometrisch",
    "Angaben zum gescannten Dokument",
    "Name",
    "Beschreibung",
    "Seitenname",
    "Seitennummer",
    "von",
    "Horiz. Position (Zoll)",
    "Vert. Position (Zoll)",
    "Farben",
    "Transparent",
    "Transparente Farbe",
    "Interlaced",
    "Hintergrund",
    "Horiz. Position",
    "Vert. Position",
    "Verz\366gerung",  // 65: Verzögerung
    "Filter",
    "Welle",
    "Amplitude",
    "Wellenl\344nge",  // 69: Wellenlänge
    "Phase",
    "Spiegelnd",
    "Benutzerfilter",
    "Morphologische Filter",
    "Fenstergr\366\337e",  // 74: Fenstergröße
    "Maximum",
    "Minimum",
    "\326ffnen",  // 77: Öffnen
    "Schlie\337en",  // 78: Schließen
    "Drehen",
    "Spiegeln",
    "Horizontal",
    "Vertikal",
    "Bild im Frequenzbereich",
    "Zu bereinigenden Bereich w\344hlen",  // 84: Zu bereinigenden Bereich wählen
    "L\366schen",  // 85: Löschen
    "Zur\374cksetzen",  // 86: Zurücksetzen
    "Animieren",
    "Filter laden",
    "Filter speichern",
    "Bump-Map",
    "Drucken",
    "R\344nder",  // 92: Ränder
    "Zoll",
    "Rechts",
    "Unten",
    "Position",
    "Gr\366\337e",  // 97: Größe
    "Normal",
    "An Seite anpassen",
    "Auf Seite strecken",
    "Angegebene Gr\366\337e",  // 101: Angegebene Größe
    "Gammakorrektur",
    "Wert",
    "Druckeinrichtung",
    "Linker Rand",
    "Oberer Rand",
    "Rechter Rand",
    "Unterer Rand",
    "Position/Gr\366\337e",  // 109: Position/Größe
    "Oben links",
    "Oben Mitte",
    "Oben rechts",
    "Mitte links",
    "Mitte",
    "Mitte rechts",
    "Unten links",
    "Unten Mitte",
    "Unten rechts",
    "Schlie\337en",  // 119: Schließen
    "Anwenden",
    "Ma\337einheiten",  // 121: Maßeinheiten
    "Einheiten",
    "Rate",
    "Alle Grafiken",
    "Video f\374r Windows",  // 125: Video für Windows
    "Datei",
    "Speicher",
    "Aktualisiert die Vorschau automatisch mit den gew\344hlten \304nderungen",  // 128: Aktualisiert die Vorschau automatisch mit den gewählten Änderungen
    "Alles drucken",
    "Auswahl drucken",
    "G\344ngige Grafikdateien",  // 131: Gängige Grafikdateien
    "Alle Dateien",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Sch\344rfen",  // 137: Schärfen
    "Kan\344le",  // 138: Kanäle
    "Pixel",
    "Bilder",
    "Bit",
    "Byte",
    "dpi",
    "KB",
    "Einpassen",
};

const char* const kSpanish[WordTableIds] = {
    "Vista Previa",
    "Original",
    "Resultado",
    "Aceptar",
    "Cancelar",
    "Bloquear vista previa",
    "Copiar resultado al original",
    "Contraste",
    "Brillo",
    "Tono",
    "Saturaci\363n",  // 10: Saturación
    "Valor",
    "Color base",
    "Color nuevo",
    "Luminosidad",
    "Rojo",
    "Verde",
    "Azul",
    "Valores del filtro",
    "Predefinidos",
    "Divisor",
    "Cargar",
    "Guardar",
    "Ecualizaci\363n",  // 23: Ecualización
    "Umbral",
    "Ecualizar",
    "Histograma",
    "Gris",
    "Luz",
    "Izquierda",
    "Arriba",
    "Ancho",
    "Alto",
    "Color",
    "Cantidad de imagen original",
    "Lente",
    "Refracci\363n",  // 36: Refracción
    "Vista previa de par\341metros",  // 37: Vista previa de parámetros
    "Calidad",
    "M\351todo DCT",  // 39: Método DCT
    "Factor de suavizado",
    "Escala de grises",
    "Huffman \363ptimo",  // 42: Huffman óptimo
    "Tama\361o original",  // 43: Tamaño original
    "Tama\361o comprimido",  // 44: Tamaño comprimido
    "Avanzado",
    "Progresivo",
    "Compresi\363n",  // 47: Compresión
    "\315ndice de imagen",  // 48: Índice de imagen
    "Fotom\351trico",  // 49: Fotométrico
    "Informaci\363n del documento escaneado",  // 50: Información del documento escaneado
    "Nombre",
    "Descripci\363n",  // 52: Descripción
    "Nombre de p\341gina",  // 53: Nombre de página
    "N\372mero de p\341gina",  // 54: Número de página
    "de",
    "Posici\363n horiz. (pulgadas)",  // 56: Posición horiz. (pulgadas)
    "Posici\363n vert. (pulgadas)",  // 57: Posición vert. (pulgadas)
    "Colores",
    "Transparente",
    "Color transparente",
    "Entrelazado",
    "Fondo",
    "Posici\363n horiz.",  // 63: Posición horiz.
    "Posici\363n vert.",  // 64: Posición vert.
    "Tiempo de retardo",
    "Filtro",
    "Onda",
    "Amplitud",
    "Longitud de onda",
    "Fase",
    "Reflectante",
    "Filtro de usuario",
    "Filtros morfol\363gicos",  // 73: Filtros morfológicos
    "Tama\361o de ventana",  // 74: Tamaño de ventana
    "M\341ximo",  // 75: Máximo
    "M\355nimo",  // 76: Mínimo
    "Apertura",
    "Cierre",
    "Girar",
    "Voltear",
    "Horizontal",
    "Vertical",
    "Imagen en el dominio de la frecuencia",
    "Seleccione la regi\363n a limpiar",  // 84: Seleccione la región a limpiar
    "Borrar",
    "Restablecer",
    "Animar",
    "Cargar filtro",
    "Guardar filtro",
    "Mapa de relieve",
    "Imprimir",
    "M\341rgenes",  // 92: Márgenes
    "pulgadas",
    "Derecha",
    "Abajo",
    "Posici\363n",  // 96: Posición
    "Tama\361o",  // 97: Tamaño
    "Normal",
    "Ajustar a la p\341gina",  // 99: Ajustar a la página
    "Estirar a la p\341gina",  // 100: Estirar a la página
    "Tama\361o especificado",  // 101: Tamaño especificado
    "Correcci\363n gamma",  // 102: Corrección gamma
    "Valor",
    "Configurar impresi\363n",  // 104: Configurar impresión
    "Margen izquierdo",
    "Margen superior",
    "Margen derecho",
    "Margen inferior",
    "Ubicaci\363n/tama\361o",  // 109: Ubicación/tamaño
    "Arriba izquierda",
    "Arriba centro",
    "Arriba derecha",
    "Centro izquierda",
    "Centro",
    "Centro derecha",
    "Abajo izquierda",
    "Abajo centro",
    "Abajo derecha",
    "Cerrar",
    "Aplicar",
    "Unidades de medida",
    "Unidades",
    "Tasa",
    "Todos los gr\341ficos",  // 124: Todos los gráficos
    "Video para Windows",
    "Archivo",
    "Memoria",
    "Actualiza autom\341ticamente la vista previa con los cambios seleccionados",  // 128: Actualiza automáticamente la vista previa con los cambios seleccionados
    "Imprimir todo",
    "Imprimir selecci\363n",  // 130: Imprimir selección
    "Archivos gr\341ficos comunes",  // 131: Archivos gráficos comunes
    "Todos los archivos",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Enfocar",
    "Canales",
    "p\355xel",  // 139: píxel
    "fotogramas",
    "bit",
    "byte",
    "ppp",
    "KB",
    "Ajustar",
};

const char* const kFrench[WordTableIds] = {
    "Pr\351visualisation",  // 0: Prévisualisation
    "Original",
    "R\351sultat",  // 2: Résultat
    "Ok",
    "Annuler",
    "Verrouiller l'aper\347u",  // 5: Verrouiller l'aperçu
    "Copier le r\351sultat vers l'original",  // 6: Copier le résultat vers l'original
    "Contraste",
    "Luminosit\351",  // 8: Luminosité
    "Teinte",
    "Saturation",
    "Valeur",
    "Couleur de base",
    "Nouvelle couleur",
    "Luminance",
    "Rouge",
    "Vert",
    "Bleu",
    "Valeurs du filtre",
    "Pr\351r\351glages",  // 19: Préréglages
    "Diviseur",
    "Charger",
    "Enregistrer",
    "\311galisation",  // 23: Égalisation
    "Seuil",
    "\311galiser",  // 25: Égaliser
    "Histogramme",
    "Gris",
    "Lumi\350re",  // 28: Lumière
    "Gauche",
    "Haut",
    "Largeur",
    "Hauteur",
    "Couleur",
    "Quantit\351 d'image originale",  // 34: Quantité d'image originale
    "Lentille",
    "R\351fraction",  // 36: Réfraction
    "Aper\347u des param\350tres",  // 37: Aperçu des paramètres
    "Qualit\351",  // 38: Qualité
    "M\351thode DCT",  // 39: Méthode DCT
    "Facteur de lissage",
    "Niveaux de gris",
    "Huffman optimal",
    "Taille originale",
    "Taille compress\351e",  // 44: Taille compressée
    "Avanc\351",  // 45: Avancé
    "Progressif",
    "Compression",
    "Index de l'image",
    "Photom\351trique",  // 49: Photométrique
    "Infos du document num\351ris\351",  // 50: Infos du document numérisé
    "Nom",
    "Description",
    "Nom de la page",
    "Num\351ro de page",  // 54: Numéro de page
    "sur",
    "Position horiz. (pouces)",
    "Position vert. (pouces)",
    "Couleurs",
    "Transparent",
    "Couleur transparente",
    "Entrelac\351",  // 61: Entrelacé
    "Arri\350re-plan",  // 62: Arrière-plan
    "Position horiz.",
    "Position vert.",
    "D\351lai",  // 65: Délai
    "Filtre",
    "Onde",
    "Amplitude",
    "Longueur d'onde",
    "Phase",
    "R\351fl\351chissant",  // 71: Réfléchissant
    "Filtre utilisateur",
    "Filtres morphologiques",
    "Taille de la fen\352tre",  // 74: Taille de la fenêtre
    "Maximum",
    "Minimum",
    "Ouverture",
    "Fermeture",
    "Rotation",
    "Retourner",
    "Horizontal",
    "Vertical",
    "Image dans le domaine fr\351quentiel",  // 83: Image dans le domaine fréquentiel
    "S\351lectionnez la zone \340 nettoyer",  // 84: Sélectionnez la zone à nettoyer
    "Effacer",
    "R\351initialiser",  // 86: Réinitialiser
    "Animer",
    "Charger un filtre",
    "Enregistrer le filtre",
    "Placage de relief",
    "Imprimer",
    "Marges",
    "pouces",
    "Droite",
    "Bas",
    "Position",
    "Taille",
    "Normal",
    "Ajuster \340 la page",  // 99: Ajuster à la page
    "\311tirer \340 la page",  // 100: Étirer à la page
    "Taille sp\351cifi\351e",  // 101: Taille spécifiée
    "Correction gamma",
    "Valeur",
    "Configuration de l'impression",
    "Marge gauche",
    "Marge haute",
    "Marge droite",
    "Marge basse",
    "Emplacement/taille",
    "En haut \340 gauche",  // 110: En haut à gauche
    "En haut au centre",
    "En haut \340 droite",  // 112: En haut à droite
    "Au centre \340 gauche",  // 113: Au centre à gauche
    "Centre",
    "Au centre \340 droite",  // 115: Au centre à droite
    "En bas \340 gauche",  // 116: En bas à gauche
    "En bas au centre",
    "En bas \340 droite",  // 118: En bas à droite
    "Fermer",
    "Appliquer",
    "Unit\351s de mesure",  // 121: Unités de mesure
    "Unit\351s",  // 122: Unités
    "Taux",
    "Tous les graphiques",
    "Vid\351o pour Windows",  // 125: Vidéo pour Windows
    "Fichier",
    "M\351moire",  // 127: Mémoire
    "Met \340 jour automatiquement l'aper\347u avec les modifications choisies",  // 128: Met à jour automatiquement l'aperçu avec les modifications choisies
    "Tout imprimer",
    "Imprimer la s\351lection",  // 130: Imprimer la sélection
    "Fichiers graphiques courants",
    "Tous les fichiers",
    "TSV",
    "TSL",
    "RVB",
    "FFT",
    "Nettet\351",  // 137: Netteté
    "Canaux",
    "pixel",
    "images",
    "bit",
    "octet",
    "ppp",
    "Ko",
    "Ajuster",
};

const char* const kPortuguese[WordTableIds] = {
    "Visualizar",
    "Original",
    "Resultado",
    "OK",
    "Cancelar",
    "Bloquear visualiza\347\343o",  // 5: Bloquear visualização
    "Copiar resultado para o original",
    "Contraste",
    "Brilho",
    "Matiz",
    "Satura\347\343o",  // 10: Saturação
    "Valor",
    "Cor base",
    "Nova cor",
    "Luminosidade",
    "Vermelho",
    "Verde",
    "Azul",
    "Valores do filtro",
    "Predefini\347\365es",  // 19: Predefinições
    "Divisor",
    "Carregar",
    "Salvar",
    "Equaliza\347\343o",  // 23: Equalização
    "Limiar",
    "Equalizar",
    "Histograma",
    "Cinza",
    "Luz",
    "Esquerda",
    "Superior",
    "Largura",
    "Altura",
    "Cor",
    "Quantidade da imagem original",
    "Lente",
    "Refra\347\343o",  // 36: Refração
    "Visualiza\347\343o dos par\342metros",  // 37: Visualização dos parâmetros
    "Qualidade",
    "M\351todo DCT",  // 39: Método DCT
    "Fator de suaviza\347\343o",  // 40: Fator de suavização
    "Escala de cinza",
    "Huffman otimizado",
    "Tamanho original",
    "Tamanho comprimido",
    "Avan\347ado",  // 45: Avançado
    "Progressivo",
    "Compress\343o",  // 47: Compressão
    "\315ndice da imagem",  // 48: Índice da imagem
    "Fotom\351trico",  // 49: Fotométrico
    "Informa\347\365es do documento digitalizado",  // 50: Informações do documento digitalizado
    "Nome",
    "Descri\347\343o",  // 52: Descrição
    "Nome da p\341gina",  // 53: Nome da página
    "N\372mero da p\341gina",  // 54: Número da página
    "de",
    "Posi\347\343o horiz. (pol.)",  // 56: Posição horiz. (pol.)
    "Posi\347\343o vert. (pol.)",  // 57: Posição vert. (pol.)
    "Cores",
    "Transparente",
    "Cor transparente",
    "Entrela\347ado",  // 61: Entrelaçado
    "Fundo",
    "Posi\347\343o horiz.",  // 63: Posição horiz.
    "Posi\347\343o vert.",  // 64: Posição vert.
    "Tempo de atraso",
    "Filtro",
    "Onda",
    "Amplitude",
    "Comprimento de onda",
    "Fase",
    "Reflexivo",
    "Filtro do usu\341rio",  // 72: Filtro do usuário
    "Filtros morfol\363gicos",  // 73: Filtros morfológicos
    "Tamanho da janela",
    "M\341ximo",  // 75: Máximo
    "M\355nimo",  // 76: Mínimo
    "Abertura",
    "Fechamento",
    "Girar",
    "Inverter",
    "Horizontal",
    "Vertical",
    "Imagem no dom\355nio da frequ\352ncia",  // 83: Imagem no domínio da frequência
    "Selecione a regi\343o a limpar",  // 84: Selecione a região a limpar
    "Limpar",
    "Redefinir",
    "Animar",
    "Carregar filtro",
    "Salvar filtro",
    "Mapa de relevo",
    "Imprimir",
    "Margens",
    "polegadas",
    "Direita",
    "Inferior",
    "Posi\347\343o",  // 96: Posição
    "Tamanho",
    "Normal",
    "Ajustar \340 p\341gina",  // 99: Ajustar à página
    "Esticar at\351 a p\341gina",  // 100: Esticar até a página
    "Tamanho especificado",
    "Corre\347\343o de gama",  // 102: Correção de gama
    "Valor",
    "Configurar impress\343o",  // 104: Configurar impressão
    "Margem esquerda",
    "Margem superior",
    "Margem direita",
    "Margem inferior",
    "Posi\347\343o/tamanho",  // 109: Posição/tamanho
    "Superior esquerdo",
    "Superior central",
    "Superior direito",
    "Centro esquerdo",
    "Centro",
    "Centro direito",
    "Inferior esquerdo",
    "Inferior central",
    "Inferior direito",
    "Fechar",
    "Aplicar",
    "Unidades de medida",
    "Unidades",
    "Taxa",
    "Todos os gr\341ficos",  // 124: Todos os gráficos
    "V\355deo para Windows",  // 125: Vídeo para Windows
    "Arquivo",
    "Mem\363ria",  // 127: Memória
    "Atualiza automaticamente a visualiza\347\343o com as altera\347\365es selecionadas",  // 128: Atualiza automaticamente a visualização com as alterações selecionadas
    "Imprimir tudo",
    "Imprimir sele\347\343o",  // 130: Imprimir seleção
    "Arquivos gr\341ficos comuns",  // 131: Arquivos gráficos comuns
    "Todos os arquivos",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Nitidez",
    "Canais",
    "pixel",
    "quadros",
    "bit",
    "byte",
    "dpi",
    "KB",
    "Ajustar",
};

const char* const kGreek[WordTableIds] = {
    "\320\361\357\345\360\351\363\352\374\360\347\363\347",  // 0: Προεπισκόπηση
    "\301\361\367\351\352\336",  // 1: Αρχική
    "\301\360\357\364\335\353\345\363\354\341",  // 2: Αποτέλεσμα
    "\317\312",  // 3: ΟΚ
    "\242\352\365\361\357",  // 4: Άκυρο
    "\312\353\345\337\344\371\354\341 \360\361\357\345\360\351\363\352\374\360\347\363\347\362",  // 5: Κλείδωμα προεπισκόπησης
    "\301\355\364\351\343\361\341\366\336 \341\360\357\364\345\353\335\363\354\341\364\357\362 \363\364\347\355 \341\361\367\351\352\336",  // 6: Αντιγραφή αποτελέσματος στην αρχική
    "\301\355\364\337\350\345\363\347",  // 7: Αντίθεση
    "\326\371\364\345\351\355\374\364\347\364\341",  // 8: Φωτεινότητα
    "\301\360\374\367\361\371\363\347",  // 9: Απόχρωση
    "\312\357\361\345\363\354\374\362",  // 10: Κορεσμός
    "\324\351\354\336",  // 11: Τιμή
    "\302\341\363\351\352\374 \367\361\376\354\341",  // 12: Βασικό χρώμα
    "\315\335\357 \367\361\376\354\341",  // 13: Νέο χρώμα
    "\313\341\354\360\361\374\364\347\364\341",  // 14: Λαμπρότητα
    "\312\374\352\352\351\355\357",  // 15: Κόκκινο
    "\320\361\334\363\351\355\357",  // 16: Πράσινο
    "\314\360\353\345",  // 17: Μπλε
    "\324\351\354\335\362 \366\337\353\364\361\357\365",  // 18: Τιμές φίλτρου
    "\320\361\357\345\360\351\353\357\343\335\362",  // 19: Προεπιλογές
    "\304\351\341\351\361\335\364\347\362",  // 20: Διαιρέτης
    "\326\374\361\364\371\363\347",  // 21: Φόρτωση
    "\301\360\357\350\336\352\345\365\363\347",  // 22: Αποθήκευση
    "\305\356\351\363\357\361\361\374\360\347\363\347",  // 23: Εξισορρόπηση
    "\312\341\364\376\366\353\351",  // 24: Κατώφλι
    "\305\356\351\363\357\361\361\374\360\347\363\345",  // 25: Εξισορρόπησε
    "\311\363\364\374\343\361\341\354\354\341",  // 26: Ιστόγραμμα
    "\303\352\361\351",  // 27: Γκρι
    "\326\371\362",  // 28: Φως
    "\301\361\351\363\364\345\361\334",  // 29: Αριστερά
    "\320\334\355\371",  // 30: Πάνω
    "\320\353\334\364\357\362",  // 31: Πλάτος
    "\276\370\357\362",  // 32: Ύψος
    "\327\361\376\354\341",  // 33: Χρώμα
    "\320\357\363\374\364\347\364\341 \341\361\367\351\352\336\362 \345\351\352\374\355\341\362",  // 34: Ποσότητα αρχικής εικόνας
    "\326\341\352\374\362",  // 35: Φακός
    "\304\351\334\350\353\341\363\347",  // 36: Διάθλαση
    "\320\361\357\345\360\351\363\352\374\360\347\363\347 \360\341\361\341\354\335\364\361\371\355",  // 37: Προεπισκόπηση παραμέτρων
    "\320\357\351\374\364\347\364\341",  // 38: Ποιότητα
    "\314\335\350\357\344\357\362 DCT",  // 39: Μέθοδος DCT
    "\323\365\355\364\345\353\345\363\364\336\362 \345\356\357\354\334\353\365\355\363\347\362",  // 40: Συντελεστής εξομάλυνσης
    "\312\353\337\354\341\352\341 \364\357\365 \343\352\361\351",  // 41: Κλίμακα του γκρι
    "\302\335\353\364\351\363\364\357 Huffman",  // 42: Βέλτιστο Huffman
    "\301\361\367\351\352\374 \354\335\343\345\350\357\362",  // 43: Αρχικό μέγεθος
    "\323\365\354\360\351\345\363\354\335\355\357 \354\335\343\345\350\357\362",  // 44: Συμπιεσμένο μέγεθος
    "\303\351\341 \360\361\357\367\371\361\347\354\335\355\357\365\362",  // 45: Για προχωρημένους
    "\320\361\357\357\344\345\365\364\351\352\336",  // 46: Προοδευτική
    "\323\365\354\360\337\345\363\347",  // 47: Συμπίεση
    "\304\345\337\352\364\347\362 \345\351\352\374\355\341\362",  // 48: Δείκτης εικόνας
    "\326\371\364\357\354\345\364\361\337\341",  // 49: Φωτομετρία
    "\320\353\347\361\357\366\357\361\337\345\362 \363\341\361\371\354\335\355\357\365 \345\343\343\361\334\366\357\365",  // 50: Πληροφορίες σαρωμένου εγγράφου
    "\274\355\357\354\341",  // 51: Όνομα
    "\320\345\361\351\343\361\341\366\336",  // 52: Περιγραφή
    "\274\355\357\354\341 \363\345\353\337\344\341\362",  // 53: Όνομα σελίδας
    "\301\361\351\350\354\374\362 \363\345\353\337\344\341\362",  // 54: Αριθμός σελίδας
    "\341\360\374",  // 55: από
    "\317\361\351\346. \350\335\363\347 (\337\355\364\363\345\362)",  // 56: Οριζ. θέση (ίντσες)
    "\312\341\364\341\352. \350\335\363\347 (\337\355\364\363\345\362)",  // 57: Κατακ. θέση (ίντσες)
    "\327\361\376\354\341\364\341",  // 58: Χρώματα
    "\304\351\341\366\341\355\335\362",  // 59: Διαφανές
    "\304\351\341\366\341\355\335\362 \367\361\376\354\341",  // 60: Διαφανές χρώμα
    "\320\345\360\353\345\343\354\335\355\357",  // 61: Πεπλεγμένο
    "\326\374\355\364\357",  // 62: Φόντο
    "\317\361\351\346. \350\335\363\347",  // 63: Οριζ. θέση
    "\312\341\364\341\352. \350\335\363\347",  // 64: Κατακ. θέση
    "\327\361\374\355\357\362 \352\341\350\365\363\364\335\361\347\363\347\362",  // 65: Χρόνος καθυστέρησης
    "\326\337\353\364\361\357",  // 66: Φίλτρο
    "\312\375\354\341",  // 67: Κύμα
    "\320\353\334\364\357\362 \364\341\353\334\355\364\371\363\347\362",  // 68: Πλάτος ταλάντωσης
    "\314\336\352\357\362 \352\375\354\341\364\357\362",  // 69: Μήκος κύματος
    "\326\334\363\347",  // 70: Φάση
    "\301\355\341\352\353\341\363\364\351\352\374",  // 71: Ανακλαστικό
    "\326\337\353\364\361\357 \367\361\336\363\364\347",  // 72: Φίλτρο χρήστη
    "\314\357\361\366\357\353\357\343\351\352\334 \366\337\353\364\361\341",  // 73: Μορφολογικά φίλτρα
    "\314\335\343\345\350\357\362 \360\341\361\341\350\375\361\357\365",  // 74: Μέγεθος παραθύρου
    "\314\335\343\351\363\364\357",  // 75: Μέγιστο
    "\305\353\334\367\351\363\364\357",  // 76: Ελάχιστο
    "\242\355\357\351\343\354\341",  // 77: Άνοιγμα
    "\312\353\345\337\363\351\354\357",  // 78: Κλείσιμο
    "\320\345\361\351\363\364\361\357\366\336",  // 79: Περιστροφή
    "\301\355\341\363\364\361\357\366\336",  // 80: Αναστροφή
    "\317\361\351\346\374\355\364\351\341",  // 81: Οριζόντια
    "\312\341\364\341\352\374\361\365\366\341",  // 82: Κατακόρυφα
    "\305\351\352\374\355\341 \363\364\357 \360\345\344\337\357 \363\365\367\355\357\364\336\364\371\355",  // 83: Εικόνα στο πεδίο συχνοτήτων
    "\305\360\351\353\335\356\364\345 \364\347\355 \360\345\361\351\357\367\336 \360\361\357\362 \352\341\350\341\361\351\363\354\374",  // 84: Επιλέξτε την περιοχή προς καθαρισμό
    "\301\360\341\353\357\351\366\336",  // 85: Απαλοιφή
    "\305\360\341\355\341\366\357\361\334",  // 86: Επαναφορά
    "\312\337\355\347\363\347",  // 87: Κίνηση
    "\326\374\361\364\371\363\347 \366\337\353\364\361\357\365",  // 88: Φόρτωση φίλτρου
    "\301\360\357\350\336\352\345\365\363\347 \366\337\353\364\361\357\365",  // 89: Αποθήκευση φίλτρου
    "\327\334\361\364\347\362 \341\355\334\343\353\365\366\357\365",  // 90: Χάρτης ανάγλυφου
    "\305\352\364\375\360\371\363\347",  // 91: Εκτύπωση
    "\320\345\361\351\350\376\361\351\341",  // 92: Περιθώρια
    "\337\355\364\363\345\362",  // 93: ίντσες
    "\304\345\356\351\334",  // 94: Δεξιά
    "\312\334\364\371",  // 95: Κάτω
    "\310\335\363\347",  // 96: Θέση
    "\314\335\343\345\350\357\362",  // 97: Μέγεθος
    "\312\341\355\357\355\351\352\374",  // 98: Κανονικό
    "\320\361\357\363\341\361\354\357\343\336 \363\364\347 \363\345\353\337\344\341",  // 99: Προσαρμογή στη σελίδα
    "\305\360\335\352\364\341\363\347 \363\364\347 \363\345\353\337\344\341",  // 100: Επέκταση στη σελίδα
    "\312\341\350\357\361\351\363\354\335\355\357 \354\335\343\345\350\357\362",  // 101: Καθορισμένο μέγεθος
    "\304\351\374\361\350\371\363\347 \343\334\354\354\341",  // 102: Διόρθωση γάμμα
    "\324\351\354\336",  // 103: Τιμή
    "\321\375\350\354\351\363\347 \345\352\364\375\360\371\363\347\362",  // 104: Ρύθμιση εκτύπωσης
    "\301\361\351\363\364\345\361\374 \360\345\361\351\350\376\361\351\357",  // 105: Αριστερό περιθώριο
    "\305\360\334\355\371 \360\345\361\351\350\376\361\351\357",  // 106: Επάνω περιθώριο
    "\304\345\356\337 \360\345\361\351\350\376\361\351\357",  // 107: Δεξί περιθώριο
    "\312\334\364\371 \360\345\361\351\350\376\361\351\357",  // 108: Κάτω περιθώριο
    "\310\335\363\347/\354\335\343\345\350\357\362",  // 109: Θέση/μέγεθος
    "\320\334\355\371 \341\361\351\363\364\345\361\334",  // 110: Πάνω αριστερά
    "\320\334\355\371 \363\364\357 \352\335\355\364\361\357",  // 111: Πάνω στο κέντρο
    "\320\334\355\371 \344\345\356\351\334",  // 112: Πάνω δεξιά
    "\312\335\355\364\361\357 \341\361\351\363\364\345\361\334",  // 113: Κέντρο αριστερά
    "\312\335\355\364\361\357",  // 114: Κέντρο
    "\312\335\355\364\361\357 \344\345\356\351\334",  // 115: Κέντρο δεξιά
    "\312\334\364\371 \341\361\351\363\364\345\361\334",  // 116: Κάτω αριστερά
    "\312\334\364\371 \363\364\357 \352\335\355\364\361\357",  // 117: Κάτω στο κέντρο
    "\312\334\364\371 \344\345\356\351\334",  // 118: Κάτω δεξιά
    "\312\353\345\337\363\351\354\357",  // 119: Κλείσιμο
    "\305\366\341\361\354\357\343\336",  // 120: Εφαρμογή
    "\314\357\355\334\344\345\362 \354\335\364\361\347\363\347\362",  // 121: Μονάδες μέτρησης
    "\314\357\355\334\344\345\362",  // 122: Μονάδες
    "\321\365\350\354\374\362",  // 123: Ρυθμός
    "\274\353\341 \364\341 \343\361\341\366\351\352\334",  // 124: Όλα τα γραφικά
    "Video for Windows",
    "\301\361\367\345\337\357",  // 126: Αρχείο
    "\314\355\336\354\347",  // 127: Μνήμη
    "\305\355\347\354\345\361\376\355\345\351 \341\365\364\374\354\341\364\341 \364\347\355 \360\361\357\345\360\351\363\352\374\360\347\363\347 \354\345 \364\351\362 \341\353\353\341\343\335\362 \360\357\365 \345\360\351\353\335\356\341\364\345",  // 128: Ενημερώνει αυτόματα την προεπισκόπηση με τις αλλαγές που επιλέξατε
    "\305\352\364\375\360\371\363\347 \374\353\371\355",  // 129: Εκτύπωση όλων
    "\305\352\364\375\360\371\363\347 \345\360\351\353\345\343\354\335\355\371\355",  // 130: Εκτύπωση επιλεγμένων
    "\312\357\351\355\334 \341\361\367\345\337\341 \343\361\341\366\351\352\376\355",  // 131: Κοινά αρχεία γραφικών
    "\274\353\341 \364\341 \341\361\367\345\337\341",  // 132: Όλα τα αρχεία
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\274\356\365\355\363\347",  // 137: Όξυνση
    "\312\341\355\334\353\351\341",  // 138: Κανάλια
    "pixel",
    "\352\341\361\335",  // 140: καρέ
    "bit",
    "byte",
    "dpi",
    "KB",
    "\320\361\357\363\341\361\354\357\343\336",  // 145: Προσαρμογή
};

const char* const kRussian[WordTableIds] = {
    "\317\360\356\361\354\356\362\360",  // 0: Просмотр
    "\316\360\350\343\350\355\340\353",  // 1: Оригинал
    "\320\345\347\363\353\374\362\340\362",  // 2: Результат
    "OK",
    "\316\362\354\345\355\340",  // 4: Отмена
    "\307\340\352\360\345\357\350\362\374 \357\360\356\361\354\356\362\360",  // 5: Закрепить просмотр
    "\312\356\357\350\360\356\342\340\362\374 \360\345\347\363\353\374\362\340\362 \342 \356\360\350\343\350\355\340\353",  // 6: Копировать результат в оригинал
    "\312\356\355\362\360\340\361\362",  // 7: Контраст
    "\337\360\352\356\361\362\374",  // 8: Яркость
    "\316\362\362\345\355\356\352",  // 9: Оттенок
    "\315\340\361\373\371\345\355\355\356\361\362\374",  // 10: Насыщенность
    "\307\355\340\367\345\355\350\345",  // 11: Значение
    "\301\340\347\356\342\373\351 \366\342\345\362",  // 12: Базовый цвет
    "\315\356\342\373\351 \366\342\345\362",  // 13: Новый цвет
    "\321\342\345\362\350\354\356\361\362\374",  // 14: Светимость
    "\312\360\340\361\355\373\351",  // 15: Красный
    "\307\345\353\270\355\373\351",  // 16: Зелёный
    "\321\350\355\350\351",  // 17: Синий
    "\307\355\340\367\345\355\350\377 \364\350\353\374\362\360\340",  // 18: Значения фильтра
    "\317\360\345\344\363\361\362\340\355\356\342\352\350",  // 19: Предустановки
    "\304\345\353\350\362\345\353\374",  // 20: Делитель
    "\307\340\343\360\363\347\350\362\374",  // 21: Загрузить
    "\321\356\365\360\340\355\350\362\374",  // 22: Сохранить
    "\302\373\360\340\342\355\350\342\340\355\350\345",  // 23: Выравнивание
    "\317\356\360\356\343",  // 24: Порог
    "\302\373\360\356\342\355\377\362\374",  // 25: Выровнять
    "\303\350\361\362\356\343\360\340\354\354\340",  // 26: Гистограмма
    "\321\345\360\373\351",  // 27: Серый
    "\321\342\345\362",  // 28: Свет
    "\321\353\345\342\340",  // 29: Слева
    "\321\342\345\360\365\363",  // 30: Сверху
    "\330\350\360\350\355\340",  // 31: Ширина
    "\302\373\361\356\362\340",  // 32: Высота
    "\326\342\345\362",  // 33: Цвет
    "\304\356\353\377 \350\361\365\356\344\355\356\343\356 \350\347\356\341\360\340\346\345\355\350\377",  // 34: Доля исходного изображения
    "\313\350\355\347\340",  // 35: Линза
    "\317\360\345\353\356\354\353\345\355\350\345",  // 36: Преломление
    "\317\360\356\361\354\356\362\360 \357\340\360\340\354\345\362\360\356\342",  // 37: Просмотр параметров
    "\312\340\367\345\361\362\342\356",  // 38: Качество
    "\314\345\362\356\344 DCT",  // 39: Метод DCT
    "\312\356\375\364\364\350\366\350\345\355\362 \361\343\353\340\346\350\342\340\355\350\377",  // 40: Коэффициент сглаживания
    "\316\362\362\345\355\352\350 \361\345\360\356\343\356",  // 41: Оттенки серого
    "\316\357\362\350\354\340\353\374\355\373\351 \325\340\364\364\354\340\355",  // 42: Оптимальный Хаффман
    "\310\361\365\356\344\355\373\351 \360\340\347\354\345\360",  // 43: Исходный размер
    "\320\340\347\354\345\360 \357\356\361\353\345 \361\346\340\362\350\377",  // 44: Размер после сжатия
    "\304\356\357\356\353\355\350\362\345\353\374\355\356",  // 45: Дополнительно
    "\317\360\356\343\360\345\361\361\350\342\355\373\351",  // 46: Прогрессивный
    "\321\346\340\362\350\345",  // 47: Сжатие
    "\315\356\354\345\360 \350\347\356\341\360\340\346\345\355\350\377",  // 48: Номер изображения
    "\324\356\362\356\354\345\362\360\350\377",  // 49: Фотометрия
    "\321\342\345\344\345\355\350\377 \356 \361\352\340\355\350\360\356\342\340\355\355\356\354 \344\356\352\363\354\345\355\362\345",  // 50: Сведения о сканированном документе
    "\310\354\377",  // 51: Имя
    "\316\357\350\361\340\355\350\345",  // 52: Описание
    "\310\354\377 \361\362\360\340\355\350\366\373",  // 53: Имя страницы
    "\315\356\354\345\360 \361\362\360\340\355\350\366\373",  // 54: Номер страницы
    "\350\347",  // 55: из
    "\317\356\347\350\366\350\377 \357\356 \343\356\360\350\347. (\344\376\351\354\373)",  // 56: Позиция по гориз. (дюймы)
    "\317\356\347\350\366\350\377 \357\356 \342\345\360\362. (\344\376\351\354\373)",  // 57: Позиция по верт. (дюймы)
    "\326\342\345\362\340",  // 58: Цвета
    "\317\360\356\347\360\340\367\355\373\351",  // 59: Прозрачный
    "\317\360\356\347\360\340\367\355\373\351 \366\342\345\362",  // 60: Прозрачный цвет
    "\327\345\360\345\361\361\362\360\356\367\355\373\351",  // 61: Чересстрочный
    "\324\356\355",  // 62: Фон
    "\317\356\347\350\366\350\377 \357\356 \343\356\360\350\347.",  // 63: Позиция по гориз.
    "\317\356\347\350\366\350\377 \357\356 \342\345\360\362.",  // 64: Позиция по верт.
    "\302\360\345\354\377 \347\340\344\345\360\346\352\350",  // 65: Время задержки
    "\324\350\353\374\362\360",  // 66: Фильтр
    "\302\356\353\355\340",  // 67: Волна
    "\300\354\357\353\350\362\363\344\340",  // 68: Амплитуда
    "\304\353\350\355\340 \342\356\353\355\373",  // 69: Длина волны
    "\324\340\347\340",  // 70: Фаза
    "\316\362\360\340\346\345\355\350\345",  // 71: Отражение
    "\317\356\353\374\347\356\342\340\362\345\353\374\361\352\350\351 \364\350\353\374\362\360",  // 72: Пользовательский фильтр
    "\314\356\360\364\356\353\356\343\350\367\345\361\352\350\345 \364\350\353\374\362\360\373",  // 73: Морфологические фильтры
    "\320\340\347\354\345\360 \356\352\355\340",  // 74: Размер окна
    "\314\340\352\361\350\354\363\354",  // 75: Максимум
    "\314\350\355\350\354\363\354",  // 76: Минимум
    "\320\340\347\354\373\352\340\355\350\345",  // 77: Размыкание
    "\307\340\354\373\352\340\355\350\345",  // 78: Замыкание
    "\317\356\342\345\360\355\363\362\374",  // 79: Повернуть
    "\316\362\360\340\347\350\362\374",  // 80: Отразить
    "\317\356 \343\356\360\350\347\356\355\362\340\353\350",  // 81: По горизонтали
    "\317\356 \342\345\360\362\350\352\340\353\350",  // 82: По вертикали
    "\310\347\356\341\360\340\346\345\355\350\345 \342 \367\340\361\362\356\362\355\356\351 \356\341\353\340\361\362\350",  // 83: Изображение в частотной области
    "\302\373\344\345\353\350\362\345 \356\341\353\340\361\362\374 \344\353\377 \356\367\350\361\362\352\350",  // 84: Выделите область для очистки
    "\316\367\350\361\362\350\362\374",  // 85: Очистить
    "\321\341\360\356\361\350\362\374",  // 86: Сбросить
    "\300\355\350\354\350\360\356\342\340\362\374",  // 87: Анимировать
    "\307\340\343\360\363\347\350\362\374 \364\350\353\374\362\360",  // 88: Загрузить фильтр
    "\321\356\365\360\340\355\350\362\374 \364\350\353\374\362\360",  // 89: Сохранить фильтр
    "\312\340\360\362\340 \360\345\353\374\345\364\340",  // 90: Карта рельефа
    "\317\345\367\340\362\374",  // 91: Печать
    "\317\356\353\377",  // 92: Поля
    "\344\376\351\354\373",  // 93: дюймы
    "\321\357\360\340\342\340",  // 94: Справа
    "\321\355\350\347\363",  // 95: Снизу
    "\317\356\353\356\346\345\355\350\345",  // 96: Положение
    "\320\340\347\354\345\360",  // 97: Размер
    "\316\341\373\367\355\373\351",  // 98: Обычный
    "\317\356 \360\340\347\354\345\360\363 \361\362\360\340\355\350\366\373",  // 99: По размеру страницы
    "\320\340\361\362\377\355\363\362\374 \355\340 \361\362\360\340\355\350\366\363",  // 100: Растянуть на страницу
    "\307\340\344\340\355\355\373\351 \360\340\347\354\345\360",  // 101: Заданный размер
    "\303\340\354\354\340-\352\356\360\360\345\352\366\350\377",  // 102: Гамма-коррекция
    "\307\355\340\367\345\355\350\345",  // 103: Значение
    "\317\340\360\340\354\345\362\360\373 \357\345\367\340\362\350",  // 104: Параметры печати
    "\313\345\342\356\345 \357\356\353\345",  // 105: Левое поле
    "\302\345\360\365\355\345\345 \357\356\353\345",  // 106: Верхнее поле
    "\317\360\340\342\356\345 \357\356\353\345",  // 107: Правое поле
    "\315\350\346\355\345\345 \357\356\353\345",  // 108: Нижнее поле
    "\317\356\353\356\346\345\355\350\345/\360\340\347\354\345\360",  // 109: Положение/размер
    "\302\342\345\360\365\363 \361\353\345\342\340",  // 110: Вверху слева
    "\302\342\345\360\365\363 \357\356 \366\345\355\362\360\363",  // 111: Вверху по центру
    "\302\342\345\360\365\363 \361\357\360\340\342\340",  // 112: Вверху справа
    "\302 \366\345\355\362\360\345 \361\353\345\342\340",  // 113: В центре слева
    "\317\356 \366\345\355\362\360\363",  // 114: По центру
    "\302 \366\345\355\362\360\345 \361\357\360\340\342\340",  // 115: В центре справа
    "\302\355\350\347\363 \361\353\345\342\340",  // 116: Внизу слева
    "\302\355\350\347\363 \357\356 \366\345\355\362\360\363",  // 117: Внизу по центру
    "\302\355\350\347\363 \361\357\360\340\342\340",  // 118: Внизу справа
    "\307\340\352\360\373\362\374",  // 119: Закрыть
    "\317\360\350\354\345\355\350\362\374",  // 120: Применить
    "\305\344\350\355\350\366\373 \350\347\354\345\360\345\355\350\377",  // 121: Единицы измерения
    "\305\344\350\355\350\366\373",  // 122: Единицы
    "\327\340\361\362\356\362\340",  // 123: Частота
    "\302\361\377 \343\360\340\364\350\352\340",  // 124: Вся графика
    "Video for Windows",
    "\324\340\351\353",  // 126: Файл
    "\317\340\354\377\362\374",  // 127: Память
    "\300\342\362\356\354\340\362\350\367\345\361\352\350 \356\341\355\356\342\353\377\345\362 \357\360\356\361\354\356\362\360 \361 \342\373\341\360\340\355\355\373\354\350 \350\347\354\345\355\345\355\350\377\354\350",  // 128: Автоматически обновляет просмотр с выбранными изменениями
    "\317\345\367\340\362\340\362\374 \342\361\345",  // 129: Печатать все
    "\317\345\367\340\362\340\362\374 \342\373\344\345\353\345\355\355\356\345",  // 130: Печатать выделенное
    "\320\340\361\357\360\356\361\362\360\340\355\270\355\355\373\345 \343\360\340\364\350\367\345\361\352\350\345 \364\340\351\353\373",  // 131: Распространённые графические файлы
    "\302\361\345 \364\340\351\353\373",  // 132: Все файлы
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\320\345\347\352\356\361\362\374",  // 137: Резкость
    "\312\340\355\340\353\373",  // 138: Каналы
    "\357\350\352\361\345\353\374",  // 139: пиксель
    "\352\340\344\360\373",  // 140: кадры
    "\341\350\362",  // 141: бит
    "\341\340\351\362",  // 142: байт
    "dpi",
    "\312\301",  // 144: КБ
    "\302\357\350\361\340\362\374",  // 145: Вписать
};

const char* const kDutch[WordTableIds] = {
    "Voorbeeld",
    "Origineel",
    "Resultaat",
    "OK",
    "Annuleren",
    "Voorbeeld vergrendelen",
    "Resultaat naar origineel kopi\353ren",  // 6: Resultaat naar origineel kopiëren
    "Contrast",
    "Helderheid",
    "Tint",
    "Verzadiging",
    "Waarde",
    "Basiskleur",
    "Nieuwe kleur",
    "Lichtsterkte",
    "Rood",
    "Groen",
    "Blauw",
    "Filterwaarden",
    "Voorinstellingen",
    "Deler",
    "Laden",
    "Opslaan",
    "Egalisatie",
    "Drempel",
    "Egaliseren",
    "Histogram",
    "Grijs",
    "Licht",
    "Links",
    "Boven",
    "Breedte",
    "Hoogte",
    "Kleur",
    "Aandeel originele afbeelding",
    "Lens",
    "Breking",
    "Voorbeeld van parameters",
    "Kwaliteit",
    "DCT-methode",
    "Vereffeningsfactor",
    "Grijswaarden",
    "Optimale Huffman",
    "Oorspronkelijke grootte",
    "Gecomprimeerde grootte",
    "Geavanceerd",
    "Progressief",
    "Compressie",
    "Afbeeldingsindex",
    "Fotometrisch",
    "Gegevens gescand document",
    "Naam",
    "Beschrijving",
    "Paginanaam",
    "Paginanummer",
    "van",
    "Horiz. positie (inch)",
    "Vert. positie (inch)",
    "Kleuren",
    "Transparant",
    "Transparante kleur",
    "Interlaced",
    "Achtergrond",
    "Horiz. positie",
    "Vert. positie",
    "Vertraging",
    "Filter",
    "Golf",
    "Amplitude",
    "Golflengte",
    "Fase",
    "Reflecterend",
    "Gebruikersfilter",
    "Morfologische filters",
    "Venstergrootte",
    "Maximum",
    "Minimum",
    "Opening",
    "Sluiting",
    "Draaien",
    "Spiegelen",
    "Horizontaal",
    "Verticaal",
    "Afbeelding in frequentiedomein",
    "Selecteer het gebied dat u wilt opschonen",
    "Wissen",
    "Herstellen",
    "Animeren",
    "Filter laden",
    "Filter opslaan",
    "Reli\353fkaart",  // 90: Reliëfkaart
    "Afdrukken",
    "Marges",
    "inch",
    "Rechts",
    "Onder",
    "Positie",
    "Grootte",
    "Normaal",
    "Passend op pagina",
    "Uitrekken tot pagina",
    "Opgegeven grootte",
    "Gammacorrectie",
    "Waarde",
    "Afdrukinstelling",
    "Linkermarge",
    "Bovenmarge",
    "Rechtermarge",
    "Ondermarge",
    "Positie/grootte",
    "Linksboven",
    "Midden boven",
    "Rechtsboven",
    "Midden links",
    "Midden",
    "Midden rechts",
    "Linksonder",
    "Midden onder",
    "Rechtsonder",
    "Sluiten",
    "Toepassen",
    "Maateenheden",
    "Eenheden",
    "Snelheid",
    "Alle afbeeldingen",
    "Video for Windows",
    "Bestand",
    "Geheugen",
    "Werkt het voorbeeld automatisch bij met de gekozen wijzigingen",
    "Alles afdrukken",
    "Selectie afdrukken",
    "Gangbare afbeeldingsbestanden",
    "Alle bestanden",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Verscherpen",
    "Kanalen",
    "pixel",
    "frames",
    "bit",
    "byte",
    "dpi",
    "kB",
    "Passend",
};

const char* const kSwedish[WordTableIds] = {
    "Granska",
    "Original",
    "Resultat",
    "OK",
    "Avbryt",
    "L\345s f\366rhandsgranskning",  // 5: Lås förhandsgranskning
    "Kopiera resultat till original",
    "Kontrast",
    "Ljusstyrka",
    "Nyans",
    "M\344ttnad",  // 10: Mättnad
    "V\344rde",  // 11: Värde
    "Grundf\344rg",  // 12: Grundfärg
    "Ny f\344rg",  // 13: Ny färg
    "Luminans",
    "R\366d",  // 15: Röd
    "Gr\366n",  // 16: Grön
    "Bl\345",  // 17: Blå
    "Filterv\344rden",  // 18: Filtervärden
    "F\366rinst\344llningar",  // 19: Förinställningar
    "Divisor",
    "L\344s in",  // 21: Läs in
    "Spara",
    "Utj\344mning",  // 23: Utjämning
    "Tr\366skel",  // 24: Tröskel
    "Utj\344mna",  // 25: Utjämna
    "Histogram",
    "Gr\345",  // 27: Grå
    "Ljus",
    "V\344nster",  // 29: Vänster
    "\326verkant",  // 30: Överkant
    "Bredd",
    "H\366jd",  // 32: Höjd
    "F\344rg",  // 33: Färg
    "Andel originalbild",
    "Lins",
    "Brytning",
    "F\366rhandsgranska parametrar",  // 37: Förhandsgranska parametrar
    "Kvalitet",
    "DCT-metod",
    "Utj\344mningsfaktor",  // 40: Utjämningsfaktor
    "Gr\345skala",  // 41: Gråskala
    "Optimal Huffman",
    "Ursprunglig storlek",
    "Komprimerad storlek",
    "Avancerat",
    "Progressiv",
    "Komprimering",
    "Bildindex",
    "Fotometrisk",
    "Info om skannat dokument",
    "Namn",
    "Beskrivning",
    "Sidnamn",
    "Sidnummer",
    "av",
    "V\345gr\344t position (tum)",  // 56: Vågrät position (tum)
    "Lodr\344t position (tum)",  // 57: Lodrät position (tum)
    "F\344rger",  // 58: Färger
    "Genomskinlig",
    "Genomskinlig f\344rg",  // 60: Genomskinlig färg
    "Sammanfl\344tad",  // 61: Sammanflätad
    "Bakgrund",
    "V\345gr\344t position",  // 63: Vågrät position
    "Lodr\344t position",  // 64: Lodrät position
    "F\366rdr\366jning",  // 65: Fördröjning
    "Filter",
    "V\345g",  // 67: Våg
    "Amplitud",
    "V\345gl\344ngd",  // 69: Våglängd
    "Fas",
    "Reflekterande",
    "Anv\344ndarfilter",  // 72: Användarfilter
    "Morfologiska filter",
    "F\366nsterstorlek",  // 74: Fönsterstorlek
    "Maximum",
    "Minimum",
    "\326ppning",  // 77: Öppning
    "Slutning",
    "Rotera",
    "V\344nd",  // 80: Vänd
    "V\345gr\344t",  // 81: Vågrät
    "Lodr\344t",  // 82: Lodrät
    "Bild i frekvensplanet",
    "Markera omr\345det som ska rensas",  // 84: Markera området som ska rensas
    "Rensa",
    "\305terst\344ll",  // 86: Återställ
    "Animera",
    "L\344s in filter",  // 88: Läs in filter
    "Spara filter",
    "Reliefkarta",
    "Skriv ut",
    "Marginaler",
    "tum",
    "H\366ger",  // 94: Höger
    "Nederkant",
    "Position",
    "Storlek",
    "Normal",
    "Anpassa till sidan",
    "Str\344ck ut till sidan",  // 100: Sträck ut till sidan
    "Angiven storlek",
    "Gammakorrigering",
    "V\344rde",  // 103: Värde
    "Utskriftsformat",
    "V\344nstermarginal",  // 105: Vänstermarginal
    "\326vre marginal",  // 106: Övre marginal
    "H\366germarginal",  // 107: Högermarginal
    "Nedre marginal",
    "Placering/storlek",
    "\326verst till v\344nster",  // 110: Överst till vänster
    "\326verst i mitten",  // 111: Överst i mitten
    "\326verst till h\366ger",  // 112: Överst till höger
    "Mitten till v\344nster",  // 113: Mitten till vänster
    "Mitten",
    "Mitten till h\366ger",  // 115: Mitten till höger
    "Nederst till v\344nster",  // 116: Nederst till vänster
    "Nederst i mitten",
    "Nederst till h\366ger",  // 118: Nederst till höger
    "St\344ng",  // 119: Stäng
    "Verkst\344ll",  // 120: Verkställ
    "M\345ttenheter",  // 121: Måttenheter
    "Enheter",
    "Hastighet",
    "All grafik",
    "Video for Windows",
    "Fil",
    "Minne",
    "Uppdaterar f\366rhandsgranskningen automatiskt med de \344ndringar du valt",  // 128: Uppdaterar förhandsgranskningen automatiskt med de ändringar du valt
    "Skriv ut alla",
    "Skriv ut markerade",
    "Vanliga grafikfiler",
    "Alla filer",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Sk\344rpa",  // 137: Skärpa
    "Kanaler",
    "pixel",
    "bildrutor",
    "bit",
    "byte",
    "dpi",
    "kB",
    "Anpassa",
};

const char* const kPolish[WordTableIds] = {
    "Podgl\271d",  // 0: Podgląd
    "Orygina\263",  // 1: Oryginał
    "Wynik",
    "OK",
    "Anuluj",
    "Zablokuj podgl\271d",  // 5: Zablokuj podgląd
    "Kopiuj wynik do orygina\263u",  // 6: Kopiuj wynik do oryginału
    "Kontrast",
    "Jasno\234\346",  // 8: Jasność
    "Odcie\361",  // 9: Odcień
    "Nasycenie",
    "Warto\234\346",  // 11: Wartość
    "Kolor bazowy",
    "Nowy kolor",
    "Luminancja",
    "Czerwony",
    "Zielony",
    "Niebieski",
    "Warto\234ci filtru",  // 18: Wartości filtru
    "Ustawienia wst\352pne",  // 19: Ustawienia wstępne
    "Dzielnik",
    "Wczytaj",
    "Zapisz",
    "Wyr\363wnanie",  // 23: Wyrównanie
    "Pr\363g",  // 24: Próg
    "Wyr\363wnaj",  // 25: Wyrównaj
    "Histogram",
    "Szary",
    "\214wiat\263o",  // 28: Światło
    "Z lewej",
    "Z g\363ry",  // 30: Z góry
    "Szeroko\234\346",  // 31: Szerokość
    "Wysoko\234\346",  // 32: Wysokość
    "Kolor",
    "Udzia\263 oryginalnego obrazu",  // 34: Udział oryginalnego obrazu
    "Soczewka",
    "Za\263amanie",  // 36: Załamanie
    "Podgl\271d parametr\363w",  // 37: Podgląd parametrów
    "Jako\234\346",  // 38: Jakość
    "Metoda DCT",
    "Wsp\363\263czynnik wyg\263adzania",  // 40: Współczynnik wygładzania
    "Skala szaro\234ci",  // 41: Skala szarości
    "Optymalny Huffman",
    "Rozmiar oryginalny",
    "Rozmiar po kompresji",
    "Zaawansowane",
    "Progresywny",
    "Kompresja",
    "Indeks obrazu",
    "Fotometria",
    "Informacje o zeskanowanym dokumencie",
    "Nazwa",
    "Opis",
    "Nazwa strony",
    "Numer strony",
    "z",
    "Poz. pozioma (cale)",
    "Poz. pionowa (cale)",
    "Kolory",
    "Przezroczysty",
    "Kolor przezroczysty",
    "Z przeplotem",
    "T\263o",  // 62: Tło
    "Poz. pozioma",
    "Poz. pionowa",
    "Op\363\237nienie",  // 65: Opóźnienie
    "Filtr",
    "Fala",
    "Amplituda",
    "D\263ugo\234\346 fali",  // 69: Długość fali
    "Faza",
    "Odbicie",
    "Filtr u\277ytkownika",  // 72: Filtr użytkownika
    "Filtry morfologiczne",
    "Rozmiar okna",
    "Maksimum",
    "Minimum",
    "Otwarcie",
    "Zamkni\352cie",  // 78: Zamknięcie
    "Obr\363\346",  // 79: Obróć
    "Odwr\363\346",  // 80: Odwróć
    "Poziomo",
    "Pionowo",
    "Obraz w dziedzinie cz\352stotliwo\234ci",  // 83: Obraz w dziedzinie częstotliwości
    "Zaznacz obszar do oczyszczenia",
    "Wyczy\234\346",  // 85: Wyczyść
    "Resetuj",
    "Animuj",
    "Wczytaj filtr",
    "Zapisz filtr",
    "Mapa wypuk\263o\234ci",  // 90: Mapa wypukłości
    "Drukuj",
    "Marginesy",
    "cale",
    "Z prawej",
    "Z do\263u",  // 95: Z dołu
    "Pozycja",
    "Rozmiar",
    "Normalny",
    "Dopasuj do strony",
    "Rozci\271gnij na stron\352",  // 100: Rozciągnij na stronę
    "Okre\234lony rozmiar",  // 101: Określony rozmiar
    "Korekcja gamma",
    "Warto\234\346",  // 103: Wartość
    "Ustawienia wydruku",
    "Lewy margines",
    "G\363rny margines",  // 106: Górny margines
    "Prawy margines",
    "Dolny margines",
    "Po\263o\277enie/rozmiar",  // 109: Położenie/rozmiar
    "Lewy g\363rny",  // 110: Lewy górny
    "\214rodek u g\363ry",  // 111: Środek u góry
    "Prawy g\363rny",  // 112: Prawy górny
    "\214rodek z lewej",  // 113: Środek z lewej
    "\214rodek",  // 114: Środek
    "\214rodek z prawej",  // 115: Środek z prawej
    "Lewy dolny",
    "\214rodek u do\263u",  // 117: Środek u dołu
    "Prawy dolny",
    "Zamknij",
    "Zastosuj",
    "Jednostki miary",
    "Jednostki",
    "",
    "Ca\263a grafika",  // 124: Cała grafika
    "Video for Windows",
    "Plik",
    "Pami\352\346",  // 127: Pamięć
    "Automatycznie aktualizuje podgl\271d o wybrane zmiany",  // 128: Automatycznie aktualizuje podgląd o wybrane zmiany
    "Drukuj wszystko",
    "Drukuj zaznaczone",
    "Popularne pliki graficzne",
    "Wszystkie pliki",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Wyostrz",
    "Kana\263y",  // 138: Kanały
    "piksel",
    "klatki",
    "bit",
    "bajt",
    "dpi",
    "KB",
    "Dopasuj",
};

const char* const kJapanese[WordTableIds] = {
    "\203v\203\214\203r\203\205\201[",  // 0: プレビュー
    "\203I\203\212\203W\203i\203\213",  // 1: オリジナル
    "\214\213\211\312",  // 2: 結果
    "OK",
    "\203L\203\203\203\223\203Z\203\213",  // 4: キャンセル
    "\203v\203\214\203r\203\205\201[\202\360\214\305\222\350",  // 5: プレビューを固定
    "\214\213\211\312\202\360\203I\203\212\203W\203i\203\213\202\311\203R\203s\201[",  // 6: 結果をオリジナルにコピー
    "\203R\203\223\203g\203\211\203X\203g",  // 7: コントラスト
    "\226\276\202\351\202\263",  // 8: 明るさ
    "\220F\221\212",  // 9: 色相
    "\215\312\223x",  // 10: 彩度
    "\222l",  // 11: 値
    "\212\356\226{\220F",  // 12: 基本色
    "\220V\202\265\202\242\220F",  // 13: 新しい色
    "\213P\223x",  // 14: 輝度
    "\220\324",  // 15: 赤
    "\227\316",  // 16: 緑
    "\220\302",  // 17: 青
    "\203t\203B\203\213\203^\222l",  // 18: フィルタ値
    "\203v\203\212\203Z\203b\203g",  // 19: プリセット
    "\217\234\220\224",  // 20: 除数
    "\223\307\202\335\215\236\202\335",  // 21: 読み込み
    "\225\333\221\266",  // 22: 保存
    "\213\317\223\231\211\273",  // 23: 均等化
    "\202\265\202\253\202\242\222l",  // 24: しきい値
    "\213\317\223\231\211\273\202\267\202\351",  // 25: 均等化する
    "\203q\203X\203g\203O\203\211\203\200",  // 26: ヒストグラム
    "\203O\203\214\201[",  // 27: グレー
    "\226\276\202\351\202\242",  // 28: 明るい
    "\215\266",  // 29: 左
    "\217\343",  // 30: 上
    "\225\235",  // 31: 幅
    "\215\202\202\263",  // 32: 高さ
    "\220F",  // 33: 色
    "\214\263\211\346\221\234\202\314\227\312",  // 34: 元画像の量
    "\203\214\203\223\203Y",  // 35: レンズ
    "\213\374\220\334",  // 36: 屈折
    "\203p\203\211\203\201\201[\203^\202\314\203v\203\214\203r\203\205\201[",  // 37: パラメータのプレビュー
    "\225i\216\277",  // 38: 品質
    "DCT \225\373\216\256",  // 39: DCT 方式
    "\203X\203\200\201[\203W\203\223\203O\214W\220\224",  // 40: スムージング係数
    "\203O\203\214\201[\203X\203P\201[\203\213",  // 41: グレースケール
    "\215\305\223K\203n\203t\203}\203\223",  // 42: 最適ハフマン
    "\214\263\202\314\203T\203C\203Y",  // 43: 元のサイズ
    "\210\263\217k\214\343\202\314\203T\203C\203Y",  // 44: 圧縮後のサイズ
    "\217\332\215\327\220\335\222\350",  // 45: 詳細設定
    "\203v\203\215\203O\203\214\203b\203V\203u",  // 46: プログレッシブ
    "\210\263\217k",  // 47: 圧縮
    "\211\346\221\234\224\324\215\206",  // 48: 画像番号
    "\221\252\214\365\225\373\216\256",  // 49: 測光方式
    "\203X\203L\203\203\203\223\225\266\217\221\202\314\217\356\225\361",  // 50: スキャン文書の情報
    "\226\274\221O",  // 51: 名前
    "\220\340\226\276",  // 52: 説明
    "\203y\201[\203W\226\274",  // 53: ページ名
    "\203y\201[\203W\224\324\215\206",  // 54: ページ番号
    "/",
    "\220\205\225\275\210\312\222u (\203C\203\223\203`)",  // 56: 水平位置 (インチ)
    "\220\202\222\274\210\312\222u (\203C\203\223\203`)",  // 57: 垂直位置 (インチ)
    "\220F\220\224",  // 58: 色数
    "\223\247\211\337",  // 59: 透過
    "\223\247\211\337\220F",  // 60: 透過色
    "\203C\203\223\203^\201[\203\214\201[\203X",  // 61: インターレース
    "\224w\214i",  // 62: 背景
    "\220\205\225\275\210\312\222u",  // 63: 水平位置
    "\220\202\222\274\210\312\222u",  // 64: 垂直位置
    "\222x\211\204\216\236\212\324",  // 65: 遅延時間
    "\203t\203B\203\213\203^",  // 66: フィルタ
    "\224g",  // 67: 波
    "\220U\225\235",  // 68: 振幅
    "\224g\222\267",  // 69: 波長
    "\210\312\221\212",  // 70: 位相
    "\224\275\216\313",  // 71: 反射
    "\203\206\201[\203U\201[ \203t\203B\203\213\203^",  // 72: ユーザー フィルタ
    "\203\202\203\213\203t\203H\203\215\203W\201[ \203t\203B\203\213\203^",  // 73: モルフォロジー フィルタ
    "\203E\203B\203\223\203h\203E \203T\203C\203Y",  // 74: ウィンドウ サイズ
    "\215\305\221\345",  // 75: 最大
    "\215\305\217\254",  // 76: 最小
    "\203I\201[\203v\203j\203\223\203O",  // 77: オープニング
    "\203N\203\215\201[\203W\203\223\203O",  // 78: クロージング
    "\211\361\223]",  // 79: 回転
    "\224\275\223]",  // 80: 反転
    "\220\205\225\275",  // 81: 水平
    "\220\202\222\274",  // 82: 垂直
    "\216\374\224g\220\224\227\314\210\346\202\314\211\346\221\234",  // 83: 周波数領域の画像
    "\217\301\213\216\202\267\202\351\224\315\210\315\202\360\221I\221\360",  // 84: 消去する範囲を選択
    "\203N\203\212\203A",  // 85: クリア
    "\203\212\203Z\203b\203g",  // 86: リセット
    "\203A\203j\203\201\201[\203V\203\207\203\223",  // 87: アニメーション
    "\203t\203B\203\213\203^\202\314\223\307\202\335\215\236\202\335",  // 88: フィルタの読み込み
    "\203t\203B\203\213\203^\202\314\225\333\221\266",  // 89: フィルタの保存
    "\203o\203\223\203v \203}\203b\203v",  // 90: バンプ マップ
    "\210\363\215\374",  // 91: 印刷
    "\227]\224\222",  // 92: 余白
    "\203C\203\223\203`",  // 93: インチ
    "\211E",  // 94: 右
    "\211\272",  // 95: 下
    "\210\312\222u",  // 96: 位置
    "\203T\203C\203Y",  // 97: サイズ
    "\225W\217\200",  // 98: 標準
    "\203y\201[\203W\202\311\215\207\202\355\202\271\202\351",  // 99: ページに合わせる
    "\203y\201[\203W\202\311\212g\221\345",  // 100: ページに拡大
    "\216w\222\350\203T\203C\203Y",  // 101: 指定サイズ
    "\203K\203\223\203}\225\342\220\263",  // 102: ガンマ補正
    "\222l",  // 103: 値
    "\210\363\215\374\220\335\222\350",  // 104: 印刷設定
    "\215\266\227]\224\222",  // 105: 左余白
    "\217\343\227]\224\222",  // 106: 上余白
    "\211E\227]\224\222",  // 107: 右余白
    "\211\272\227]\224\222",  // 108: 下余白
    "\210\312\222u/\203T\203C\203Y",  // 109: 位置/サイズ
    "\215\266\217\343",  // 110: 左上
    "\222\206\211\233\217\343",  // 111: 中央上
    "\211E\217\343",  // 112: 右上
    "\215\266\222\206\211\233",  // 113: 左中央
    "\222\206\211\233",  // 114: 中央
    "\211E\222\206\211\233",  // 115: 右中央
    "\215\266\211\272",  // 116: 左下
    "\222\206\211\233\211\272",  // 117: 中央下
    "\211E\211\272",  // 118: 右下
    "\225\302\202\266\202\351",  // 119: 閉じる
    "\223K\227p",  // 120: 適用
    "\222P\210\312\214n",  // 121: 単位系
    "\222P\210\312",  // 122: 単位
    "\203\214\201[\203g",  // 123: レート
    "\202\267\202\327\202\304\202\314\203O\203\211\203t\203B\203b\203N",  // 124: すべてのグラフィック
    "Video for Windows",
    "\203t\203@\203C\203\213",  // 126: ファイル
    "\203\201\203\202\203\212",  // 127: メモリ
    "\221I\221\360\202\265\202\275\225\317\215X\202\305\203v\203\214\203r\203\205\201[\202\360\216\251\223\256\223I\202\311\215X\220V\202\265\202\334\202\267",  // 128: 選択した変更でプレビューを自動的に更新します
    "\202\267\202\327\202\304\210\363\215\374",  // 129: すべて印刷
    "\221I\221\360\225\224\225\252\202\360\210\363\215\374",  // 130: 選択部分を印刷
    "\210\352\224\312\223I\202\310\203O\203\211\203t\203B\203b\203N \203t\203@\203C\203\213",  // 131: 一般的なグラフィック ファイル
    "\202\267\202\327\202\304\202\314\203t\203@\203C\203\213",  // 132: すべてのファイル
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\203V\203\203\201[\203v",  // 137: シャープ
    "\203`\203\203\203\223\203l\203\213",  // 138: チャンネル
    "\203s\203N\203Z\203\213",  // 139: ピクセル
    "\203t\203\214\201[\203\200",  // 140: フレーム
    "\203r\203b\203g",  // 141: ビット
    "\203o\203C\203g",  // 142: バイト
    "dpi",
    "KB",
    "\215\207\202\355\202\271\202\351",  // 145: 合わせる
};

const char* const kCzech[WordTableIds] = {
    "N\341hled",  // 0: Náhled
    "Origin\341l",  // 1: Originál
    "V\375sledek",  // 2: Výsledek
    "OK",
    "Storno",
    "Zamknout n\341hled",  // 5: Zamknout náhled
    "Kop\355rovat v\375sledek do origin\341lu",  // 6: Kopírovat výsledek do originálu
    "Kontrast",
    "Jas",
    "Odst\355n",  // 9: Odstín
    "Sytost",
    "Hodnota",
    "Z\341kladn\355 barva",  // 12: Základní barva
    "Nov\341 barva",  // 13: Nová barva
    "Sv\354tlost",  // 14: Světlost
    "\310erven\341",  // 15: Červená
    "Zelen\341",  // 16: Zelená
    "Modr\341",  // 17: Modrá
    "Hodnoty filtru",
    "P\370edvolby",  // 19: Předvolby
    "D\354litel",  // 20: Dělitel
    "Na\350\355st",  // 21: Načíst
    "Ulo\236it",  // 22: Uložit
    "Vyrovn\341n\355",  // 23: Vyrovnání
    "Pr\341h",  // 24: Práh
    "Vyrovnat",
    "Histogram",
    "\212ed\341",  // 27: Šedá
    "Sv\354tlo",  // 28: Světlo
    "Vlevo",
    "Naho\370e",  // 30: Nahoře
    "\212\355\370ka",  // 31: Šířka
    "V\375\232ka",  // 32: Výška
    "Barva",
    "Pod\355l p\371vodn\355ho obr\341zku",  // 34: Podíl původního obrázku
    "\310o\350ka",  // 35: Čočka
    "Lom",
    "N\341hled parametr\371",  // 37: Náhled parametrů
    "Kvalita",
    "Metoda DCT",
    "Faktor vyhlazen\355",  // 40: Faktor vyhlazení
    "Stupn\354 \232edi",  // 41: Stupně šedi
    "Optim\341ln\355 Huffman",  // 42: Optimální Huffman
    "P\371vodn\355 velikost",  // 43: Původní velikost
    "Komprimovan\341 velikost",  // 44: Komprimovaná velikost
    "Up\370esnit",  // 45: Upřesnit
    "Progresivn\355",  // 46: Progresivní
    "Komprese",
    "Index obr\341zku",  // 48: Index obrázku
    "Fotometrie",
    "Informace o naskenovan\351m dokumentu",  // 50: Informace o naskenovaném dokumentu
    "N\341zev",  // 51: Název
    "Popis",
    "N\341zev str\341nky",  // 53: Název stránky
    "\310\355slo str\341nky",  // 54: Číslo stránky
    "z",
    "Vodor. poloha (palce)",
    "Svisl\341 poloha (palce)",  // 57: Svislá poloha (palce)
    "Barvy",
    "Pr\371hledn\375",  // 59: Průhledný
    "Pr\371hledn\341 barva",  // 60: Průhledná barva
    "Prokl\341dan\375",  // 61: Prokládaný
    "Pozad\355",  // 62: Pozadí
    "Vodor. poloha",
    "Svisl\341 poloha",  // 64: Svislá poloha
    "Doba zpo\236d\354n\355",  // 65: Doba zpoždění
    "Filtr",
    "Vlna",
    "Amplituda",
    "Vlnov\341 d\351lka",  // 69: Vlnová délka
    "F\341ze",  // 70: Fáze
    "Odraziv\375",  // 71: Odrazivý
    "U\236ivatelsk\375 filtr",  // 72: Uživatelský filtr
    "Morfologick\351 filtry",  // 73: Morfologické filtry
    "Velikost okna",
    "Maximum",
    "Minimum",
    "Otev\370en\355",  // 77: Otevření
    "Uzav\370en\355",  // 78: Uzavření
    "Oto\350it",  // 79: Otočit
    "P\370evr\341tit",  // 80: Převrátit
    "Vodorovn\354",  // 81: Vodorovně
    "Svisle",
    "Obr\341zek ve frekven\350n\355 oblasti",  // 83: Obrázek ve frekvenční oblasti
    "Vyberte oblast k vy\350i\232t\354n\355",  // 84: Vyberte oblast k vyčištění
    "Vymazat",
    "Obnovit",
    "Animovat",
    "Na\350\355st filtr",  // 88: Načíst filtr
    "Ulo\236it filtr",  // 89: Uložit filtr
    "Mapa reli\351fu",  // 90: Mapa reliéfu
    "Tisk",
    "Okraje",
    "palce",
    "Vpravo",
    "Dole",
    "Poloha",
    "Velikost",
    "Norm\341ln\355",  // 98: Normální
    "P\370izp\371sobit str\341nce",  // 99: Přizpůsobit stránce
    "Rozt\341hnout na str\341nku",  // 100: Roztáhnout na stránku
    "Zadan\341 velikost",  // 101: Zadaná velikost
    "Korekce gama",
    "Hodnota",
    "Nastaven\355 tisku",  // 104: Nastavení tisku
    "Lev\375 okraj",  // 105: Levý okraj
    "Horn\355 okraj",  // 106: Horní okraj
    "Prav\375 okraj",  // 107: Pravý okraj
    "Doln\355 okraj",  // 108: Dolní okraj
    "Poloha/velikost",
    "Vlevo naho\370e",  // 110: Vlevo nahoře
    "Naho\370e uprost\370ed",  // 111: Nahoře uprostřed
    "Vpravo naho\370e",  // 112: Vpravo nahoře
    "Vlevo uprost\370ed",  // 113: Vlevo uprostřed
    "Uprost\370ed",  // 114: Uprostřed
    "Vpravo uprost\370ed",  // 115: Vpravo uprostřed
    "Vlevo dole",
    "Dole uprost\370ed",  // 117: Dole uprostřed
    "Vpravo dole",
    "Zav\370\355t",  // 119: Zavřít
    "Pou\236\355t",  // 120: Použít
    "M\354rn\351 jednotky",  // 121: Měrné jednotky
    "Jednotky",
    "Rychlost",
    "Ve\232ker\341 grafika",  // 124: Veškerá grafika
    "Video for Windows",
    "Soubor",
    "Pam\354\235",  // 127: Paměť
    "Automaticky aktualizuje n\341hled podle vybran\375ch zm\354n",  // 128: Automaticky aktualizuje náhled podle vybraných změn
    "Tisknout v\232e",  // 129: Tisknout vše
    "Tisknout vybran\351",  // 130: Tisknout vybrané
    "B\354\236n\351 grafick\351 soubory",  // 131: Běžné grafické soubory
    "V\232echny soubory",  // 132: Všechny soubory
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Zaost\370it",  // 137: Zaostřit
    "Kan\341ly",  // 138: Kanály
    "pixel",
    "sn\355mky",  // 140: snímky
    "bit",
    "bajt",
    "dpi",
    "KB",
    "P\370izp\371sobit",  // 145: Přizpůsobit
};

const char* const kFinnish[WordTableIds] = {
    "Esikatselu",
    "Alkuper\344inen",  // 1: Alkuperäinen
    "Tulos",
    "OK",
    "Peruuta",
    "Lukitse esikatselu",
    "Kopioi tulos alkuper\344iseen",  // 6: Kopioi tulos alkuperäiseen
    "Kontrasti",
    "Kirkkaus",
    "S\344vy",  // 9: Sävy
    "Kyll\344isyys",  // 10: Kylläisyys
    "Arvo",
    "Perusv\344ri",  // 12: Perusväri
    "Uusi v\344ri",  // 13: Uusi väri
    "Valoisuus",
    "Punainen",
    "Vihre\344",  // 16: Vihreä
    "Sininen",
    "Suodatinarvot",
    "Esiasetukset",
    "Jakaja",
    "Lataa",
    "Tallenna",
    "Tasoitus",
    "Kynnys",
    "Tasoita",
    "Histogrammi",
    "Harmaa",
    "Valo",
    "Vasen",
    "Yl\344",  // 30: Ylä
    "Leveys",
    "Korkeus",
    "V\344ri",  // 33: Väri
    "Alkuper\344isen kuvan osuus",  // 34: Alkuperäisen kuvan osuus
    "Linssi",
    "Taittuminen",
    "Parametrien esikatselu",
    "Laatu",
    "DCT-menetelm\344",  // 39: DCT-menetelmä
    "Pehmennyskerroin",
    "Harmaas\344vy",  // 41: Harmaasävy
    "Optimaalinen Huffman",
    "Alkuper\344inen koko",  // 43: Alkuperäinen koko
    "Pakattu koko",
    "Lis\344asetukset",  // 45: Lisäasetukset
    "Progressiivinen",
    "Pakkaus",
    "Kuvan indeksi",
    "Fotometrinen",
    "Skannatun asiakirjan tiedot",
    "Nimi",
    "Kuvaus",
    "Sivun nimi",
    "Sivunumero",
    "/",
    "Vaakasijainti (tuumaa)",
    "Pystysijainti (tuumaa)",
    "V\344rit",  // 58: Värit
    "L\344pin\344kyv\344",  // 59: Läpinäkyvä
    "L\344pin\344kyv\344 v\344ri",  // 60: Läpinäkyvä väri
    "Lomitettu",
    "Tausta",
    "Vaakasijainti",
    "Pystysijainti",
    "Viive",
    "Suodatin",
    "Aalto",
    "Amplitudi",
    "Aallonpituus",
    "Vaihe",
    "Heijastava",
    "K\344ytt\344j\344n suodatin",  // 72: Käyttäjän suodatin
    "Morfologiset suodattimet",
    "Ikkunan koko",
    "Maksimi",
    "Minimi",
    "Avaus",
    "Sulkeminen",
    "Kierr\344",  // 79: Kierrä
    "K\344\344nn\344",  // 80: Käännä
    "Vaaka",
    "Pysty",
    "Taajuustason kuva",
    "Valitse puhdistettava alue",
    "Tyhjenn\344",  // 85: Tyhjennä
    "Palauta",
    "Animoi",
    "Lataa suodatin",
    "Tallenna suodatin",
    "Kohokartta",
    "Tulosta",
    "Marginaalit",
    "tuumaa",
    "Oikea",
    "Ala",
    "Sijainti",
    "Koko",
    "Normaali",
    "Sovita sivulle",
    "Venyt\344 sivulle",  // 100: Venytä sivulle
    "M\344\344ritetty koko",  // 101: Määritetty koko
    "Gammakorjaus",
    "Arvo",
    "Tulostusasetukset",
    "Vasen marginaali",
    "Yl\344marginaali",  // 106: Ylämarginaali
    "Oikea marginaali",
    "Alamarginaali",
    "Sijainti/koko",
    "Ylh\344\344ll\344 vasemmalla",  // 110: Ylhäällä vasemmalla
    "Ylh\344\344ll\344 keskell\344",  // 111: Ylhäällä keskellä
    "Ylh\344\344ll\344 oikealla",  // 112: Ylhäällä oikealla
    "Keskell\344 vasemmalla",  // 113: Keskellä vasemmalla
    "Keskell\344",  // 114: Keskellä
    "Keskell\344 oikealla",  // 115: Keskellä oikealla
    "Alhaalla vasemmalla",
    "Alhaalla keskell\344",  // 117: Alhaalla keskellä
    "Alhaalla oikealla",
    "Sulje",
    "K\344yt\344",  // 120: Käytä
    "Mittayksik\366t",  // 121: Mittayksiköt
    "Yksik\366t",  // 122: Yksiköt
    "Nopeus",
    "Kaikki grafiikka",
    "Video for Windows",
    "Tiedosto",
    "Muisti",
    "P\344ivitt\344\344 esikatselun automaattisesti valitsemillasi muutoksilla",  // 128: Päivittää esikatselun automaattisesti valitsemillasi muutoksilla
    "Tulosta kaikki",
    "Tulosta valitut",
    "Yleiset kuvatiedostot",
    "Kaikki tiedostot",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Ter\344v\366it\344",  // 137: Terävöitä
    "Kanavat",
    "pikseli\344",  // 139: pikseliä
    "kehyst\344",  // 140: kehystä
    "bitti\344",  // 141: bittiä
    "tavua",
    "dpi",
    "kt",
    "Sovita",
};

const char* const kFarsi[WordTableIds] = {
    "\201\355\324 \344\343\307\355\324",  // 0: پيش نمايش
    "\307\325\341\355",  // 1: اصلي
    "\344\312\355\314\345",  // 2: نتيجه
    "\312\307\306\355\317",  // 3: تائيد
    "\307\344\325\321\307\335",  // 4: انصراف
    "\336\335\341 \201\355\324 \344\343\307\355\324",  // 5: قفل پيش نمايش
    "\230\201\355 \344\312\355\314\345 \317\321 \307\325\341\355",  // 6: کپي نتيجه در اصلي
    "\230\344\312\321\307\323\312",  // 7: کنتراست
    "\321\346\324\344\307\355\355",  // 8: روشنايي
    "\335\307\343",  // 9: فام
    "\307\324\310\307\332",  // 10: اشباع
    "\343\336\317\307\321",  // 11: مقدار
    "\321\344\220 \201\307\355\345",  // 12: رنگ پايه
    "\321\344\220 \314\317\355\317",  // 13: رنگ جديد
    "\317\321\316\324\344\317\220\355",  // 14: درخشندگي
    "\336\321\343\322",  // 15: قرمز
    "\323\310\322",  // 16: سبز
    "\302\310\355",  // 17: آبي
    "\343\336\307\317\355\321 \335\355\341\312\321",  // 18: مقادير فيلتر
    "\201\355\324 \312\344\331\355\343 \345\307",  // 19: پيش تنظيم ها
    "\343\336\323\346\343 \332\341\355\345",  // 20: مقسوم عليه
    "\310\307\321\220\320\307\321\355",  // 21: بارگذاري
    "\320\316\355\321\345",  // 22: ذخيره
    "\355\230\344\346\307\316\312 \323\307\322\355",  // 23: يکنواخت سازي
    "\302\323\312\307\344\345",  // 24: آستانه
    "\355\230\344\346\307\316\312 \230\321\317\344",  // 25: يکنواخت کردن
    "\345\355\323\312\346\220\321\307\343",  // 26: هيستوگرام
    "\316\307\230\323\312\321\355",  // 27: خاکستري
    "\344\346\321",  // 28: نور
    "\215\201",  // 29: چپ
    "\310\307\341\307",  // 30: بالا
    "\332\321\326",  // 31: عرض
    "\307\321\312\335\307\332",  // 32: ارتفاع
    "\321\344\220",  // 33: رنگ
    "\343\355\322\307\344 \312\325\346\355\321 \307\325\341\355",  // 34: ميزان تصوير اصلي
    "\332\317\323\355",  // 35: عدسي
    "\324\230\323\312 \344\346\321",  // 36: شکست نور
    "\201\355\324 \344\343\307\355\324 \201\307\321\307\343\312\321\345\307",  // 37: پيش نمايش پارامترها
    "\230\355\335\355\312",  // 38: کيفيت
    "\321\346\324 DCT",  // 39: روش DCT
    "\326\321\355\310 \345\343\346\307\321\323\307\322\355",  // 40: ضريب هموارسازي
    "\343\336\355\307\323 \316\307\230\323\312\321\355",  // 41: مقياس خاکستري
    "\345\307\335\343\344 \310\345\355\344\345",  // 42: هافمن بهينه
    "\307\344\317\307\322\345 \307\325\341\355",  // 43: اندازه اصلي
    "\307\344\317\307\322\345 \335\324\321\317\345",  // 44: اندازه فشرده
    "\201\355\324\321\335\312\345",  // 45: پيشرفته
    "\201\355\324\321\346\344\317\345",  // 46: پيشرونده
    "\335\324\321\317\345 \323\307\322\355",  // 47: فشرده سازي
    "\307\344\317\355\323 \312\325\346\355\321",  // 48: انديس تصوير
    "\335\312\346\343\312\321\355\230",  // 49: فتومتريک
    "\307\330\341\307\332\307\312 \323\344\317 \307\323\230\344 \324\317\345",  // 50: اطلاعات سند اسکن شده
    "\344\307\343",  // 51: نام
    "\324\321\315",  // 52: شرح
    "\344\307\343 \325\335\315\345",  // 53: نام صفحه
    "\324\343\307\321\345 \325\335\315\345",  // 54: شماره صفحه
    "\307\322",  // 55: از
    "\343\346\336\332\355\312 \307\335\336\355 (\307\355\344\215)",  // 56: موقعيت افقي (اينچ)
    "\343\346\336\332\355\312 \332\343\346\317\355 (\307\355\344\215)",  // 57: موقعيت عمودي (اينچ)
    "\321\344\220 \345\307",  // 58: رنگ ها
    "\324\335\307\335",  // 59: شفاف
    "\321\344\220 \324\335\307\335",  // 60: رنگ شفاف
    "\317\321\345\343",  // 61: درهم
    "\201\323 \322\343\355\344\345",  // 62: پس زمينه
    "\343\346\336\332\355\312 \307\335\336\355",  // 63: موقعيت افقي
    "\343\346\336\332\355\312 \332\343\346\317\355",  // 64: موقعيت عمودي
    "\322\343\307\344 \312\307\316\355\321",  // 65: زمان تاخير
    "\335\355\341\312\321",  // 66: فيلتر
    "\343\346\314",  // 67: موج
    "\317\307\343\344\345",  // 68: دامنه
    "\330\346\341 \343\346\314",  // 69: طول موج
    "\335\307\322",  // 70: فاز
    "\310\307\322\312\307\310\355",  // 71: بازتابي
    "\335\355\341\312\321 \230\307\321\310\321",  // 72: فيلتر کاربر
    "\335\355\341\312\321\345\307\355 \321\355\316\312 \324\344\307\323\355",  // 73: فيلترهاي ريخت شناسي
    "\307\344\317\307\322\345 \201\344\314\321\345",  // 74: اندازه پنجره
    "\310\355\324\355\344\345",  // 75: بيشينه
    "\230\343\355\344\345",  // 76: کمينه
    "\310\307\322\230\321\317\344",  // 77: بازکردن
    "\310\323\312\344",  // 78: بستن
    "\215\321\316\324",  // 79: چرخش
    "\346\307\321\346\344\345 \323\307\322\355",  // 80: وارونه سازي
    "\307\335\336\355",  // 81: افقي
    "\332\343\346\317\355",  // 82: عمودي
    "\312\325\346\355\321 \317\321 \315\346\322\345 \335\321\230\307\344\323",  // 83: تصوير در حوزه فرکانس
    "\344\307\315\355\345 \201\307\230\323\307\322\355 \321\307 \307\344\312\316\307\310 \230\344\355\317",  // 84: ناحيه پاکسازي را انتخاب کنيد
    "\201\307\230 \230\321\317\344",  // 85: پاک کردن
    "\310\307\322\344\324\307\344\355",  // 86: بازنشاني
    "\343\312\315\321\230 \323\307\322\355",  // 87: متحرک سازي
    "\310\307\321\220\320\307\321\355 \335\355\341\312\321",  // 88: بارگذاري فيلتر
    "\320\316\355\321\345 \335\355\341\312\321",  // 89: ذخيره فيلتر
    "\344\220\307\324\312 \310\321\314\323\312\220\355",  // 90: نگاشت برجستگي
    "\215\307\201",  // 91: چاپ
    "\315\307\324\355\345 \345\307",  // 92: حاشيه ها
    "\307\355\344\215",  // 93: اينچ
    "\321\307\323\312",  // 94: راست
    "\201\307\355\355\344",  // 95: پايين
    "\343\346\336\332\355\312",  // 96: موقعيت
    "\307\344\317\307\322\345",  // 97: اندازه
    "\332\307\317\355",  // 98: عادي
    "\343\312\344\307\323\310 \310\307 \325\335\315\345",  // 99: متناسب با صفحه
    "\230\324\355\317\344 \312\307 \325\335\315\345",  // 100: کشيدن تا صفحه
    "\307\344\317\307\322\345 \343\324\316\325",  // 101: اندازه مشخص
    "\312\325\315\355\315 \220\307\343\307",  // 102: تصحيح گاما
    "\343\336\317\307\321",  // 103: مقدار
    "\312\344\331\355\343 \215\307\201",  // 104: تنظيم چاپ
    "\315\307\324\355\345 \215\201",  // 105: حاشيه چپ
    "\315\307\324\355\345 \310\307\341\307",  // 106: حاشيه بالا
    "\315\307\324\355\345 \321\307\323\312",  // 107: حاشيه راست
    "\315\307\324\355\345 \201\307\355\355\344",  // 108: حاشيه پايين
    "\343\346\336\332\355\312/\307\344\317\307\322\345",  // 109: موقعيت/اندازه
    "\310\307\341\307 \215\201",  // 110: بالا چپ
    "\310\307\341\307 \346\323\330",  // 111: بالا وسط
    "\310\307\341\307 \321\307\323\312",  // 112: بالا راست
    "\346\323\330 \215\201",  // 113: وسط چپ
    "\346\323\330",  // 114: وسط
    "\346\323\330 \321\307\323\312",  // 115: وسط راست
    "\201\307\355\355\344 \215\201",  // 116: پايين چپ
    "\201\307\355\355\344 \346\323\330",  // 117: پايين وسط
    "\201\307\355\355\344 \321\307\323\312",  // 118: پايين راست
    "\310\323\312\344",  // 119: بستن
    "\307\332\343\307\341",  // 120: اعمال
    "\346\307\315\317\345\307\355 \307\344\317\307\322\345 \220\355\321\355",  // 121: واحدهاي اندازه گيري
    "\346\307\315\317\345\307",  // 122: واحدها
    "\344\321\316",  // 123: نرخ
    "\345\343\345 \220\321\307\335\355\230 \345\307",  // 124: همه گرافيک ها
    "Video for Windows",
    "\335\307\355\341",  // 126: فايل
    "\315\307\335\331\345",  // 127: حافظه
    "\201\355\324 \344\343\307\355\324 \321\307 \310\345 \330\346\321 \316\346\317\230\307\321 \310\307 \312\333\355\355\321\307\312 \307\344\312\316\307\310 \324\317\345 \310\345 \321\346\322 \343\355 \230\344\317",  // 128: پيش نمايش را به طور خودکار با تغييرات انتخاب شده به روز مي کند
    "\215\307\201 \345\343\345",  // 129: چاپ همه
    "\215\307\201 \307\344\312\316\307\310 \324\317\345 \345\307",  // 130: چاپ انتخاب شده ها
    "\335\307\355\341 \345\307\355 \220\321\307\335\355\230\355 \321\307\355\314",  // 131: فايل هاي گرافيکي رايج
    "\345\343\345 \335\307\355\341 \345\307",  // 132: همه فايل ها
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\312\355\322\230\321\317\344",  // 137: تيزکردن
    "\230\307\344\307\341 \345\307",  // 138: کانال ها
    "\201\355\230\323\341",  // 139: پيکسل
    "\335\321\355\343",  // 140: فريم
    "\310\355\312",  // 141: بيت
    "\310\307\355\312",  // 142: بايت
    "dpi",
    "KB",
    "\343\312\344\307\323\310",  // 145: متناسب
};

const char* const kChinese[WordTableIds] = {
    "\324\244\300\300",  // 0: 预览
    "\324\255\312\274",  // 1: 原始
    "\275\341\271\373",  // 2: 结果
    "\310\267\266\250",  // 3: 确定
    "\310\241\317\373",  // 4: 取消
    "\313\370\266\250\324\244\300\300",  // 5: 锁定预览
    "\275\253\275\341\271\373\270\264\326\306\265\275\324\255\312\274\315\274\317\361",  // 6: 将结果复制到原始图像
    "\266\324\261\310\266\310",  // 7: 对比度
    "\301\301\266\310",  // 8: 亮度
    "\311\253\265\367",  // 9: 色调
    "\261\245\272\315\266\310",  // 10: 饱和度
    "\326\265",  // 11: 值
    "\273\371\261\276\321\325\311\253",  // 12: 基本颜色
    "\320\302\321\325\311\253",  // 13: 新颜色
    "\303\367\266\310",  // 14: 明度
    "\272\354",  // 15: 红
    "\302\314",  // 16: 绿
    "\300\266",  // 17: 蓝
    "\302\313\276\265\326\265",  // 18: 滤镜值
    "\324\244\311\350",  // 19: 预设
    "\263\375\312\375",  // 20: 除数
    "\274\323\324\330",  // 21: 加载
    "\261\243\264\346",  // 22: 保存
    "\276\371\272\342\273\257",  // 23: 均衡化
    "\343\320\326\265",  // 24: 阈值
    "\276\371\272\342",  // 25: 均衡
    "\326\261\267\275\315\274",  // 26: 直方图
    "\273\322\311\253",  // 27: 灰色
    "\301\301\271\342",  // 28: 亮光
    "\327\363",  // 29: 左
    "\311\317",  // 30: 上
    "\277\355\266\310",  // 31: 宽度
    "\270\337\266\310",  // 32: 高度
    "\321\325\311\253",  // 33: 颜色
    "\324\255\312\274\315\274\317\361\261\310\300\375",  // 34: 原始图像比例
    "\315\270\276\265",  // 35: 透镜
    "\325\333\311\344",  // 36: 折射
    "\262\316\312\375\324\244\300\300",  // 37: 参数预览
    "\326\312\301\277",  // 38: 质量
    "DCT \267\275\267\250",  // 39: DCT 方法
    "\306\275\273\254\317\265\312\375",  // 40: 平滑系数
    "\273\322\266\310",  // 41: 灰度
    "\323\305\273\257\273\364\267\362\302\374\261\340\302\353",  // 42: 优化霍夫曼编码
    "\324\255\312\274\264\363\320\241",  // 43: 原始大小
    "\321\271\313\365\272\363\264\363\320\241",  // 44: 压缩后大小
    "\270\337\274\266",  // 45: 高级
    "\275\245\275\370\312\275",  // 46: 渐进式
    "\321\271\313\365",  // 47: 压缩
    "\315\274\317\361\313\367\322\375",  // 48: 图像索引
    "\271\342\266\310",  // 49: 光度
    "\311\250\303\350\316\304\265\265\320\305\317\242",  // 50: 扫描文档信息
    "\303\373\263\306",  // 51: 名称
    "\303\350\312\366",  // 52: 描述
    "\322\263\303\346\303\373\263\306",  // 53: 页面名称
    "\322\263\302\353",  // 54: 页码
    "\271\262",  // 55: 共
    "\313\256\306\275\316\273\326\303\243\250\323\242\264\347\243\251",  // 56: 水平位置（英寸）
    "\264\271\326\261\316\273\326\303\243\250\323\242\264\347\243\251",  // 57: 垂直位置（英寸）
    "\321\325\311\253\312\375",  // 58: 颜色数
    "\315\270\303\367",  // 59: 透明
    "\315\270\303\367\311\253",  // 60: 透明色
    "\270\364\320\320\311\250\303\350",  // 61: 隔行扫描
    "\261\263\276\260",  // 62: 背景
    "\313\256\306\275\316\273\326\303",  // 63: 水平位置
    "\264\271\326\261\316\273\326\303",  // 64: 垂直位置
    "\321\323\263\331\312\261\274\344",  // 65: 延迟时间
    "\302\313\276\265",  // 66: 滤镜
    "\262\250\300\313",  // 67: 波浪
    "\325\361\267\371",  // 68: 振幅
    "\262\250\263\244",  // 69: 波长
    "\317\340\316\273",  // 70: 相位
    "\267\264\311\344",  // 71: 反射
    "\327\324\266\250\322\345\302\313\276\265",  // 72: 自定义滤镜
    "\320\316\314\254\321\247\302\313\276\265",  // 73: 形态学滤镜
    "\264\260\277\332\264\363\320\241",  // 74: 窗口大小
    "\327\356\264\363\326\265",  // 75: 最大值
    "\327\356\320\241\326\265",  // 76: 最小值
    "\277\252\324\313\313\343",  // 77: 开运算
    "\261\325\324\313\313\343",  // 78: 闭运算
    "\320\375\327\252",  // 79: 旋转
    "\267\255\327\252",  // 80: 翻转
    "\313\256\306\275",  // 81: 水平
    "\264\271\326\261",  // 82: 垂直
    "\306\265\323\362\315\274\317\361",  // 83: 频域图像
    "\321\241\324\361\322\252\307\345\263\375\265\304\307\370\323\362",  // 84: 选择要清除的区域
    "\307\345\263\375",  // 85: 清除
    "\326\330\326\303",  // 86: 重置
    "\266\257\273\255",  // 87: 动画
    "\274\323\324\330\302\313\276\265",  // 88: 加载滤镜
    "\261\243\264\346\302\313\276\265",  // 89: 保存滤镜
    "\260\274\315\271\314\371\315\274",  // 90: 凹凸贴图
    "\264\362\323\241",  // 91: 打印
    "\322\263\261\337\276\340",  // 92: 页边距
    "\323\242\264\347",  // 93: 英寸
    "\323\322",  // 94: 右
    "\317\302",  // 95: 下
    "\316\273\326\303",  // 96: 位置
    "\264\363\320\241",  // 97: 大小
    "\325\375\263\243",  // 98: 正常
    "\312\312\272\317\322\263\303\346",  // 99: 适合页面
    "\300\255\311\354\265\275\322\263\303\346",  // 100: 拉伸到页面
    "\326\270\266\250\264\363\320\241",  // 101: 指定大小
    "\331\244\302\352\320\243\325\375",  // 102: 伽玛校正
    "\326\265",  // 103: 值
    "\264\362\323\241\311\350\326\303",  // 104: 打印设置
    "\327\363\261\337\276\340",  // 105: 左边距
    "\311\317\261\337\276\340",  // 106: 上边距
    "\323\322\261\337\276\340",  // 107: 右边距
    "\317\302\261\337\276\340",  // 108: 下边距
    "\316\273\326\303/\264\363\320\241",  // 109: 位置/大小
    "\327\363\311\317",  // 110: 左上
    "\326\320\311\317",  // 111: 中上
    "\323\322\311\317",  // 112: 右上
    "\327\363\326\320",  // 113: 左中
    "\276\323\326\320",  // 114: 居中
    "\323\322\326\320",  // 115: 右中
    "\327\363\317\302",  // 116: 左下
    "\326\320\317\302",  // 117: 中下
    "\323\322\317\302",  // 118: 右下
    "\271\330\261\325",  // 119: 关闭
    "\323\246\323\303",  // 120: 应用
    "\266\310\301\277\265\245\316\273",  // 121: 度量单位
    "\265\245\316\273",  // 122: 单位
    "\261\310\302\312",  // 123: 比率
    "\313\371\323\320\315\274\320\316",  // 124: 所有图形
    "Video for Windows",
    "\316\304\274\376",  // 126: 文件
    "\304\332\264\346",  // 127: 内存
    "\270\371\276\335\313\371\321\241\265\304\270\374\270\304\327\324\266\257\270\374\320\302\324\244\300\300",  // 128: 根据所选的更改自动更新预览
    "\310\253\262\277\264\362\323\241",  // 129: 全部打印
    "\264\362\323\241\313\371\321\241",  // 130: 打印所选
    "\263\243\323\303\315\274\320\316\316\304\274\376",  // 131: 常用图形文件
    "\313\371\323\320\316\304\274\376",  // 132: 所有文件
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\310\361\273\257",  // 137: 锐化
    "\315\250\265\300",  // 138: 通道
    "\317\361\313\330",  // 139: 像素
    "\326\241",  // 140: 帧
    "\316\273",  // 141: 位
    "\327\326\275\332",  // 142: 字节
    "dpi",
    "KB",
    "\312\312\272\317",  // 145: 适合
};

const char* const kChineseTraditional[WordTableIds] = {
    "\356A\323[",  // 0: 預覽
    "\324\255\312\274",  // 1: 原始
    "\275Y\271\373",  // 2: 結果
    "\264_\266\250",  // 3: 確定
    "\310\241\317\373",  // 4: 取消
    "\346i\266\250\356A\323[",  // 5: 鎖定預覽
    "\214\242\275Y\271\373\321}\321u\265\275\324\255\312\274\323\260\317\361",  // 6: 將結果複製到原始影像
    "\214\246\261\310",  // 7: 對比
    "\301\301\266\310",  // 8: 亮度
    "\311\253\317\340",  // 9: 色相
    "\357\226\272\315\266\310",  // 10: 飽和度
    "\326\265",  // 11: 值
    "\273\371\261\276\311\253",  // 12: 基本色
    "\320\302\311\253\262\312",  // 13: 新色彩
    "\303\367\266\310",  // 14: 明度
    "\274t",  // 15: 紅
    "\276G",  // 16: 綠
    "\313{",  // 17: 藍
    "\236V\347R\326\265",  // 18: 濾鏡值
    "\356A\324O",  // 19: 預設
    "\263\375\224\265",  // 20: 除數
    "\335d\310\353",  // 21: 載入
    "\203\246\264\346",  // 22: 儲存
    "\265\310\273\257",  // 23: 等化
    "\305R\275\347\326\265",  // 24: 臨界值
    "\210\314\320\320\265\310\273\257",  // 25: 執行等化
    "\326\261\267\275\210D",  // 26: 直方圖
    "\273\322\311\253",  // 27: 灰色
    "\271\342\276\200",  // 28: 光線
    "\327\363",  // 29: 左
    "\311\317",  // 30: 上
    "\214\222\266\310",  // 31: 寬度
    "\270\337\266\310",  // 32: 高度
    "\311\253\262\312",  // 33: 色彩
    "\324\255\312\274\323\260\317\361\261\310\300\375",  // 34: 原始影像比例
    "\315\270\347R",  // 35: 透鏡
    "\325\333\311\344",  // 36: 折射
    "\205\242\224\265\356A\323[",  // 37: 參數預覽
    "\306\267\331|",  // 38: 品質
    "DCT \267\275\267\250",  // 39: DCT 方法
    "\306\275\273\254\202S\224\265",  // 40: 平滑係數
    "\273\322\353A",  // 41: 灰階
    "\327\356\274\321\273\257 Huffman",  // 42: 最佳化 Huffman
    "\324\255\312\274\264\363\320\241",  // 43: 原始大小
    "\211\272\277s\341\341\264\363\320\241",  // 44: 壓縮後大小
    "\337M\353A",  // 45: 進階
    "\235u\337M\312\275",  // 46: 漸進式
    "\211\272\277s",  // 47: 壓縮
    "\323\260\317\361\313\367\322\375",  // 48: 影像索引
    "\271\342\266\310",  // 49: 光度
    "\222\337\303\350\316\304\274\376\331Y\323\215",  // 50: 掃描文件資訊
    "\303\373\267Q",  // 51: 名稱
    "\303\350\312\366",  // 52: 描述
    "\355\223\303\346\303\373\267Q",  // 53: 頁面名稱
    "\355\223\264a",  // 54: 頁碼
    "/",
    "\313\256\306\275\316\273\326\303 (\323\242\205\274)",  // 56: 水平位置 (英吋)
    "\264\271\326\261\316\273\326\303 (\323\242\205\274)",  // 57: 垂直位置 (英吋)
    "\311\253\262\312\224\265",  // 58: 色彩數
    "\315\270\303\367",  // 59: 透明
    "\315\270\303\367\311\253",  // 60: 透明色
    "\275\273\345e",  // 61: 交錯
    "\261\263\276\260",  // 62: 背景
    "\313\256\306\275\316\273\326\303",  // 63: 水平位置
    "\264\271\326\261\316\273\326\303",  // 64: 垂直位置
    "\321\323\337t\225r\351g",  // 65: 延遲時間
    "\236V\347R",  // 66: 濾鏡
    "\262\250\300\313",  // 67: 波浪
    "\325\361\267\371",  // 68: 振幅
    "\262\250\351L",  // 69: 波長
    "\317\340\316\273",  // 70: 相位
    "\267\264\311\344",  // 71: 反射
    "\312\271\323\303\325\337\236V\347R",  // 72: 使用者濾鏡
    "\320\316\221B\214W\236V\347R",  // 73: 形態學濾鏡
    "\322\225\264\260\264\363\320\241",  // 74: 視窗大小
    "\327\356\264\363\326\265",  // 75: 最大值
    "\327\356\320\241\326\265",  // 76: 最小值
    "\224\340\351_",  // 77: 斷開
    "\351]\272\317",  // 78: 閉合
    "\320\375\336D",  // 79: 旋轉
    "\267\255\336D",  // 80: 翻轉
    "\313\256\306\275",  // 81: 水平
    "\264\271\326\261",  // 82: 垂直
    "\356l\323\362\323\260\317\361",  // 83: 頻域影像
    "\337x\310\241\322\252\307\345\263\375\265\304\205^\323\362",  // 84: 選取要清除的區域
    "\307\345\263\375",  // 85: 清除
    "\326\330\324O",  // 86: 重設
    "\204\323\256\213",  // 87: 動畫
    "\335d\310\353\236V\347R",  // 88: 載入濾鏡
    "\203\246\264\346\236V\347R",  // 89: 儲存濾鏡
    "\260\274\315\271\331N\210D",  // 90: 凹凸貼圖
    "\301\320\323\241",  // 91: 列印
    "\337\205\275\347",  // 92: 邊界
    "\323\242\205\274",  // 93: 英吋
    "\323\322",  // 94: 右
    "\317\302",  // 95: 下
    "\316\273\326\303",  // 96: 位置
    "\264\363\320\241",  // 97: 大小
    "\322\273\260\343",  // 98: 一般
    "\267\373\272\317\355\223\303\346",  // 99: 符合頁面
    "\321\323\325\271\326\301\355\223\303\346",  // 100: 延展至頁面
    "\326\270\266\250\264\363\320\241",  // 101: 指定大小
    "Gamma \320\243\325\375",  // 102: Gamma 校正
    "\326\265",  // 103: 值
    "\301\320\323\241\324O\266\250",  // 104: 列印設定
    "\327\363\337\205\275\347",  // 105: 左邊界
    "\311\317\337\205\275\347",  // 106: 上邊界
    "\323\322\337\205\275\347",  // 107: 右邊界
    "\317\302\337\205\275\347",  // 108: 下邊界
    "\316\273\326\303/\264\363\320\241",  // 109: 位置/大小
    "\327\363\311\317",  // 110: 左上
    "\326\320\311\317",  // 111: 中上
    "\323\322\311\317",  // 112: 右上
    "\327\363\326\320",  // 113: 左中
    "\326\320\321\353",  // 114: 中央
    "\323\322\326\320",  // 115: 右中
    "\327\363\317\302",  // 116: 左下
    "\326\320\317\302",  // 117: 中下
    "\323\322\317\302",  // 118: 右下
    "\352P\351]",  // 119: 關閉
    "\314\327\323\303",  // 120: 套用
    "\266\310\301\277\206\316\316\273",  // 121: 度量單位
    "\206\316\316\273",  // 122: 單位
    "\313\331\302\312",  // 123: 速率
    "\313\371\323\320\210D\320\316",  // 124: 所有圖形
    "Video for Windows",
    "\231n\260\270",  // 126: 檔案
    "\323\233\221\233\363w",  // 127: 記憶體
    "\327\324\204\323\322\324\304\372\337x\310\241\265\304\327\203\270\374\270\374\320\302\356A\323[",  // 128: 自動以您選取的變更更新預覽
    "\310\253\262\277\301\320\323\241",  // 129: 全部列印
    "\301\320\323\241\337x\310\241\355\227\304\277",  // 130: 列印選取項目
    "\263\243\323\303\210D\320\316\231n",  // 131: 常用圖形檔
    "\313\371\323\320\231n\260\270",  // 132: 所有檔案
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\344J\300\373\273\257",  // 137: 銳利化
    "\311\253\260\346",  // 138: 色版
    "\317\361\313\330",  // 139: 像素
    "\256\213\270\361",  // 140: 畫格
    "\316\273\324\252",  // 141: 位元
    "\316\273\324\252\275M",  // 142: 位元組
    "dpi",
    "KB",
    "\267\373\272\317",  // 145: 符合
};

const char* const kDanish[WordTableIds] = {
    "Visning",
    "Original",
    "Resultat",
    "OK",
    "Annuller",
    "L\345s visning",  // 5: Lås visning
    "Kopi\351r resultat til original",  // 6: Kopiér resultat til original
    "Kontrast",
    "Lysstyrke",
    "Nuance",
    "M\346tning",  // 10: Mætning
    "V\346rdi",  // 11: Værdi
    "Grundfarve",
    "Ny farve",
    "Luminans",
    "R\370d",  // 15: Rød
    "Gr\370n",  // 16: Grøn
    "Bl\345",  // 17: Blå
    "Filterv\346rdier",  // 18: Filterværdier
    "Forudindstillinger",
    "Divisor",
    "Indl\346s",  // 21: Indlæs
    "Gem",
    "Udligning",
    "T\346rskel",  // 24: Tærskel
    "Udlign",
    "Histogram",
    "Gr\345",  // 27: Grå
    "Lys",
    "Venstre",
    "Top",
    "Bredde",
    "H\370jde",  // 32: Højde
    "Farve",
    "Andel af originalbillede",
    "Linse",
    "Brydning",
    "Visning af parametre",
    "Kvalitet",
    "DCT-metode",
    "Udglatningsfaktor",
    "Gr\345toner",  // 41: Gråtoner
    "Optimal Huffman",
    "Oprindelig st\370rrelse",  // 43: Oprindelig størrelse
    "Komprimeret st\370rrelse",  // 44: Komprimeret størrelse
    "Avanceret",
    "Progressiv",
    "Komprimering",
    "Billedindeks",
    "Fotometrisk",
    "Oplysninger om scannet dokument",
    "Navn",
    "Beskrivelse",
    "Sidenavn",
    "Sidenummer",
    "af",
    "Vandret position (tommer)",
    "Lodret position (tommer)",
    "Farver",
    "Gennemsigtig",
    "Gennemsigtig farve",
    "Interlaced",
    "Baggrund",
    "Vandret position",
    "Lodret position",
    "Forsinkelse",
    "Filter",
    "B\370lge",  // 67: Bølge
    "Amplitude",
    "B\370lgel\346ngde",  // 69: Bølgelængde
    "Fase",
    "Reflekterende",
    "Brugerfilter",
    "Morfologiske filtre",
    "Vinduesst\370rrelse",  // 74: Vinduesstørrelse
    "Maksimum",
    "Minimum",
    "\305bning",  // 77: Åbning
    "Lukning",
    "Rot\351r",  // 79: Rotér
    "Vend",
    "Vandret",
    "Lodret",
    "Billede i frekvensdom\346net",  // 83: Billede i frekvensdomænet
    "Mark\351r omr\345det, der skal renses",  // 84: Markér området, der skal renses
    "Ryd",
    "Nulstil",
    "Anim\351r",  // 87: Animér
    "Indl\346s filter",  // 88: Indlæs filter
    "Gem filter",
    "Reliefkort",
    "Udskriv",
    "Margener",
    "tommer",
    "H\370jre",  // 94: Højre
    "Bund",
    "Position",
    "St\370rrelse",  // 97: Størrelse
    "Normal",
    "Tilpas til siden",
    "Str\346k til siden",  // 100: Stræk til siden
    "Angivet st\370rrelse",  // 101: Angivet størrelse
    "Gammakorrektion",
    "V\346rdi",  // 103: Værdi
    "Udskriftsops\346tning",  // 104: Udskriftsopsætning
    "Venstre margen",
    "Topmargen",
    "H\370jre margen",  // 107: Højre margen
    "Bundmargen",
    "Placering/st\370rrelse",  // 109: Placering/størrelse
    "\330verst til venstre",  // 110: Øverst til venstre
    "\330verst i midten",  // 111: Øverst i midten
    "\330verst til h\370jre",  // 112: Øverst til højre
    "Midt til venstre",
    "Midt",
    "Midt til h\370jre",  // 115: Midt til højre
    "Nederst til venstre",
    "Nederst i midten",
    "Nederst til h\370jre",  // 118: Nederst til højre
    "Luk",
    "Anvend",
    "M\345leenheder",  // 121: Måleenheder
    "Enheder",
    "Hastighed",
    "Al grafik",
    "Video for Windows",
    "Fil",
    "Hukommelse",
    "Opdaterer automatisk visningen med de \346ndringer, du har valgt",  // 128: Opdaterer automatisk visningen med de ændringer, du har valgt
    "Udskriv alle",
    "Udskriv markerede",
    "Almindelige grafikfiler",
    "Alle filer",
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "G\370r skarpere",  // 137: Gør skarpere
    "Kanaler",
    "pixel",
    "billeder",
    "bit",
    "byte",
    "dpi",
    "KB",
    "Tilpas",
};

const char* const kTurkish[WordTableIds] = {
    "\326nizleme",  // 0: Önizleme
    "\326zg\374n",  // 1: Özgün
    "Sonu\347",  // 2: Sonuç
    "Tamam",
    "\335ptal",  // 4: İptal
    "\326nizlemeyi kilitle",  // 5: Önizlemeyi kilitle
    "Sonucu \366zg\374ne kopyala",  // 6: Sonucu özgüne kopyala
    "Kar\376\375tl\375k",  // 7: Karşıtlık
    "Parlakl\375k",  // 8: Parlaklık
    "Ton",
    "Doygunluk",
    "De\360er",  // 11: Değer
    "Temel renk",
    "Yeni renk",
    "I\376\375kl\375l\375k",  // 14: Işıklılık
    "K\375rm\375z\375",  // 15: Kırmızı
    "Ye\376il",  // 16: Yeşil
    "Mavi",
    "Filtre de\360erleri",  // 18: Filtre değerleri
    "Haz\375r ayarlar",  // 19: Hazır ayarlar
    "B\366len",  // 20: Bölen
    "Y\374kle",  // 21: Yükle
    "Kaydet",
    "E\376itleme",  // 23: Eşitleme
    "E\376ik",  // 24: Eşik
    "E\376itle",  // 25: Eşitle
    "Histogram",
    "Gri",
    "I\376\375k",  // 28: Işık
    "Sol",
    "\334st",  // 30: Üst
    "Geni\376lik",  // 31: Genişlik
    "Y\374kseklik",  // 32: Yükseklik
    "Renk",
    "\326zg\374n g\366r\374nt\374 oran\375",  // 34: Özgün görüntü oranı
    "Mercek",
    "K\375r\375lma",  // 36: Kırılma
    "Parametre \366nizlemesi",  // 37: Parametre önizlemesi
    "Kalite",
    "DCT y\366ntemi",  // 39: DCT yöntemi
    "Yumu\376atma katsay\375s\375",  // 40: Yumuşatma katsayısı
    "Gri tonlama",
    "En iyi Huffman",
    "\326zg\374n boyut",  // 43: Özgün boyut
    "S\375k\375\376t\375r\375lm\375\376 boyut",  // 44: Sıkıştırılmış boyut
    "Geli\376mi\376",  // 45: Gelişmiş
    "A\376amal\375",  // 46: Aşamalı
    "S\375k\375\376t\375rma",  // 47: Sıkıştırma
    "G\366r\374nt\374 dizini",  // 48: Görüntü dizini
    "Fotometrik",
    "Taranan belge bilgisi",
    "Ad",
    "A\347\375klama",  // 52: Açıklama
    "Sayfa ad\375",  // 53: Sayfa adı
    "Sayfa numaras\375",  // 54: Sayfa numarası
    "/",
    "Yatay konum (in\347)",  // 56: Yatay konum (inç)
    "Dikey konum (in\347)",  // 57: Dikey konum (inç)
    "Renkler",
    "Saydam",
    "Saydam renk",
    "Ge\347meli",  // 61: Geçmeli
    "Arka plan",
    "Yatay konum",
    "Dikey konum",
    "Gecikme s\374resi",  // 65: Gecikme süresi
    "Filtre",
    "Dalga",
    "Genlik",
    "Dalga boyu",
    "Faz",
    "Yans\375t\375c\375",  // 71: Yansıtıcı
    "Kullan\375c\375 filtresi",  // 72: Kullanıcı filtresi
    "Bi\347imbilimsel filtreler",  // 73: Biçimbilimsel filtreler
    "Pencere boyutu",
    "En b\374y\374k",  // 75: En büyük
    "En k\374\347\374k",  // 76: En küçük
    "A\347ma",  // 77: Açma
    "Kapama",
    "D\366nd\374r",  // 79: Döndür
    "\307evir",  // 80: Çevir
    "Yatay",
    "Dikey",
    "Frekans alan\375 g\366r\374nt\374s\374",  // 83: Frekans alanı görüntüsü
    "Temizlenecek b\366lgeyi se\347in",  // 84: Temizlenecek bölgeyi seçin
    "Temizle",
    "S\375f\375rla",  // 86: Sıfırla
    "Canland\375r",  // 87: Canlandır
    "Filtre y\374kle",  // 88: Filtre yükle
    "Filtre kaydet",
    "Kabartma haritas\375",  // 90: Kabartma haritası
    "Yazd\375r",  // 91: Yazdır
    "Kenar bo\376luklar\375",  // 92: Kenar boşlukları
    "in\347",  // 93: inç
    "Sa\360",  // 94: Sağ
    "Alt",
    "Konum",
    "Boyut",
    "Normal",
    "Sayfaya s\375\360d\375r",  // 99: Sayfaya sığdır
    "Sayfaya uzat",
    "Belirtilen boyut",
    "Gama d\374zeltmesi",  // 102: Gama düzeltmesi
    "De\360er",  // 103: Değer
    "Yazd\375rma ayarlar\375",  // 104: Yazdırma ayarları
    "Sol kenar bo\376lu\360u",  // 105: Sol kenar boşluğu
    "\334st kenar bo\376lu\360u",  // 106: Üst kenar boşluğu
    "Sa\360 kenar bo\376lu\360u",  // 107: Sağ kenar boşluğu
    "Alt kenar bo\376lu\360u",  // 108: Alt kenar boşluğu
    "Konum/boyut",
    "Sol \374st",  // 110: Sol üst
    "Orta \374st",  // 111: Orta üst
    "Sa\360 \374st",  // 112: Sağ üst
    "Sol orta",
    "Orta",
    "Sa\360 orta",  // 115: Sağ orta
    "Sol alt",
    "Orta alt",
    "Sa\360 alt",  // 118: Sağ alt
    "Kapat",
    "Uygula",
    "\326l\347\374 birimleri",  // 121: Ölçü birimleri
    "Birimler",
    "H\375z",  // 123: Hız
    "T\374m grafikler",  // 124: Tüm grafikler
    "Video for Windows",
    "Dosya",
    "Bellek",
    "\326nizlemeyi se\347ti\360iniz de\360i\376ikliklerle otomatik olarak g\374nceller",  // 128: Önizlemeyi seçtiğiniz değişikliklerle otomatik olarak günceller
    "T\374m\374n\374 yazd\375r",  // 129: Tümünü yazdır
    "Se\347ileni yazd\375r",  // 130: Seçileni yazdır
    "Yayg\375n grafik dosyalar\375",  // 131: Yaygın grafik dosyaları
    "T\374m dosyalar",  // 132: Tüm dosyalar
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "Keskinle\376tir",  // 137: Keskinleştir
    "Kanallar",
    "piksel",
    "kare",
    "bit",
    "bayt",
    "dpi",
    "KB",
    "S\375\360d\375r",  // 145: Sığdır
};

const char* const kKorean[WordTableIds] = {
    "\271\314\270\256\272\270\261\342",  // 0: 미리보기
    "\277\370\272\273",  // 1: 원본
    "\260\341\260\372",  // 2: 결과
    "\310\256\300\316",  // 3: 확인
    "\303\353\274\322",  // 4: 취소
    "\271\314\270\256\272\270\261\342 \300\341\261\335",  // 5: 미리보기 잠금
    "\260\341\260\372\270\246 \277\370\272\273\277\241 \272\271\273\347",  // 6: 결과를 원본에 복사
    "\264\353\272\361",  // 7: 대비
    "\271\340\261\342",  // 8: 밝기
    "\273\366\301\266",  // 9: 색조
    "\303\244\265\265",  // 10: 채도
    "\260\252",  // 11: 값
    "\261\342\272\273 \273\366",  // 12: 기본 색
    "\273\365 \273\366",  // 13: 새 색
    "\261\244\265\265",  // 14: 광도
    "\273\241\260\255",  // 15: 빨강
    "\263\354\273\366",  // 16: 녹색
    "\306\304\266\373",  // 17: 파랑
    "\307\312\305\315 \260\252",  // 18: 필터 값
    "\273\347\300\374 \274\263\301\244",  // 19: 사전 설정
    "\301\246\274\366",  // 20: 제수
    "\272\322\267\257\277\300\261\342",  // 21: 불러오기
    "\300\372\300\345",  // 22: 저장
    "\306\362\310\260\310\255",  // 23: 평활화
    "\300\323\260\350\260\252",  // 24: 임계값
    "\306\362\310\260\310\255 \300\373\277\353",  // 25: 평활화 적용
    "\310\367\275\272\305\344\261\327\267\245",  // 26: 히스토그램
    "\310\270\273\366",  // 27: 회색
    "\272\373",  // 28: 빛
    "\277\336\302\312",  // 29: 왼쪽
    "\300\247\302\312",  // 30: 위쪽
    "\263\312\272\361",  // 31: 너비
    "\263\364\300\314",  // 32: 높이
    "\273\366",  // 33: 색
    "\277\370\272\273 \300\314\271\314\301\366 \272\361\300\262",  // 34: 원본 이미지 비율
    "\267\273\301\356",  // 35: 렌즈
    "\261\274\300\375",  // 36: 굴절
    "\270\305\260\263\272\257\274\366 \271\314\270\256\272\270\261\342",  // 37: 매개변수 미리보기
    "\307\260\301\372",  // 38: 품질
    "DCT \271\346\275\304",  // 39: DCT 방식
    "\264\331\265\353\261\342 \260\350\274\366",  // 40: 다듬기 계수
    "\310\270\273\366\301\266",  // 41: 회색조
    "\303\326\300\373 \307\343\307\301\270\270",  // 42: 최적 허프만
    "\277\370\272\273 \305\251\261\342",  // 43: 원본 크기
    "\276\320\303\340 \305\251\261\342",  // 44: 압축 크기
    "\260\355\261\336",  // 45: 고급
    "\301\241\301\370\300\373",  // 46: 점진적
    "\276\320\303\340",  // 47: 압축
    "\300\314\271\314\301\366 \273\366\300\316",  // 48: 이미지 색인
    "\261\244\265\265 \303\370\301\244",  // 49: 광도 측정
    "\275\272\304\265\307\321 \271\256\274\255 \301\244\272\270",  // 50: 스캔한 문서 정보
    "\300\314\270\247",  // 51: 이름
    "\274\263\270\355",  // 52: 설명
    "\306\344\300\314\301\366 \300\314\270\247",  // 53: 페이지 이름
    "\306\344\300\314\301\366 \271\370\310\243",  // 54: 페이지 번호
    "/",
    "\260\241\267\316 \300\247\304\241(\300\316\304\241)",  // 56: 가로 위치(인치)
    "\274\274\267\316 \300\247\304\241(\300\316\304\241)",  // 57: 세로 위치(인치)
    "\273\366 \274\366",  // 58: 색 수
    "\305\365\270\355",  // 59: 투명
    "\305\365\270\355 \273\366",  // 60: 투명 색
    "\300\316\305\315\267\271\300\314\275\272",  // 61: 인터레이스
    "\271\350\260\346",  // 62: 배경
    "\260\241\267\316 \300\247\304\241",  // 63: 가로 위치
    "\274\274\267\316 \300\247\304\241",  // 64: 세로 위치
    "\301\366\277\254 \275\303\260\243",  // 65: 지연 시간
    "\307\312\305\315",  // 66: 필터
    "\271\260\260\341",  // 67: 물결
    "\301\370\306\370",  // 68: 진폭
    "\306\304\300\345",  // 69: 파장
    "\300\247\273\363",  // 70: 위상
    "\271\335\273\347",  // 71: 반사
    "\273\347\277\353\300\332 \307\312\305\315",  // 72: 사용자 필터
    "\307\374\305\302\307\320 \307\312\305\315",  // 73: 형태학 필터
    "\303\242 \305\251\261\342",  // 74: 창 크기
    "\303\326\264\353",  // 75: 최대
    "\303\326\274\322",  // 76: 최소
    "\277\255\270\262",  // 77: 열림
    "\264\335\310\373",  // 78: 닫힘
    "\310\270\300\374",  // 79: 회전
    "\265\332\301\375\261\342",  // 80: 뒤집기
    "\260\241\267\316",  // 81: 가로
    "\274\274\267\316",  // 82: 세로
    "\301\326\306\304\274\366 \277\265\277\252 \300\314\271\314\301\366",  // 83: 주파수 영역 이미지
    "\301\244\270\256\307\322 \277\265\277\252\300\273 \274\261\305\303\307\317\275\312\275\303\277\300",  // 84: 정리할 영역을 선택하십시오
    "\301\366\277\354\261\342",  // 85: 지우기
    "\300\347\274\263\301\244",  // 86: 재설정
    "\276\326\264\317\270\336\300\314\274\307",  // 87: 애니메이션
    "\307\312\305\315 \272\322\267\257\277\300\261\342",  // 88: 필터 불러오기
    "\307\312\305\315 \300\372\300\345",  // 89: 필터 저장
    "\271\374\307\301 \270\312",  // 90: 범프 맵
    "\300\316\274\342",  // 91: 인쇄
    "\277\251\271\351",  // 92: 여백
    "\300\316\304\241",  // 93: 인치
    "\277\300\270\245\302\312",  // 94: 오른쪽
    "\276\306\267\241\302\312",  // 95: 아래쪽
    "\300\247\304\241",  // 96: 위치
    "\305\251\261\342",  // 97: 크기
    "\272\270\305\353",  // 98: 보통
    "\306\344\300\314\301\366\277\241 \270\302\303\343",  // 99: 페이지에 맞춤
    "\306\344\300\314\301\366\277\241 \264\303\300\314\261\342",  // 100: 페이지에 늘이기
    "\301\366\301\244 \305\251\261\342",  // 101: 지정 크기
    "\260\250\270\266 \272\270\301\244",  // 102: 감마 보정
    "\260\252",  // 103: 값
    "\300\316\274\342 \274\263\301\244",  // 104: 인쇄 설정
    "\277\336\302\312 \277\251\271\351",  // 105: 왼쪽 여백
    "\300\247\302\312 \277\251\271\351",  // 106: 위쪽 여백
    "\277\300\270\245\302\312 \277\251\271\351",  // 107: 오른쪽 여백
    "\276\306\267\241\302\312 \277\251\271\351",  // 108: 아래쪽 여백
    "\300\247\304\241/\305\251\261\342",  // 109: 위치/크기
    "\277\336\302\312 \300\247",  // 110: 왼쪽 위
    "\260\241\277\356\265\245 \300\247",  // 111: 가운데 위
    "\277\300\270\245\302\312 \300\247",  // 112: 오른쪽 위
    "\277\336\302\312 \260\241\277\356\265\245",  // 113: 왼쪽 가운데
    "\260\241\277\356\265\245",  // 114: 가운데
    "\277\300\270\245\302\312 \260\241\277\356\265\245",  // 115: 오른쪽 가운데
    "\277\336\302\312 \276\306\267\241",  // 116: 왼쪽 아래
    "\260\241\277\356\265\245 \276\306\267\241",  // 117: 가운데 아래
    "\277\300\270\245\302\312 \276\306\267\241",  // 118: 오른쪽 아래
    "\264\335\261\342",  // 119: 닫기
    "\300\373\277\353",  // 120: 적용
    "\303\370\301\244 \264\334\300\247",  // 121: 측정 단위
    "\264\334\300\247",  // 122: 단위
    "\274\323\265\265",  // 123: 속도
    "\270\360\265\347 \261\327\267\241\307\310",  // 124: 모든 그래픽
    "Video for Windows",
    "\306\304\300\317",  // 126: 파일
    "\270\336\270\360\270\256",  // 127: 메모리
    "\274\261\305\303\307\321 \272\257\260\346 \263\273\277\353\300\270\267\316 \271\314\270\256\272\270\261\342\270\246 \300\332\265\277\300\270\267\316 \276\367\265\245\300\314\306\256\307\325\264\317\264\331",  // 128: 선택한 변경 내용으로 미리보기를 자동으로 업데이트합니다
    "\270\360\265\316 \300\316\274\342",  // 129: 모두 인쇄
    "\274\261\305\303 \307\327\270\361 \300\316\274\342",  // 130: 선택 항목 인쇄
    "\300\317\271\335 \261\327\267\241\307\310 \306\304\300\317",  // 131: 일반 그래픽 파일
    "\270\360\265\347 \306\304\300\317",  // 132: 모든 파일
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\274\261\270\355\307\317\260\324",  // 137: 선명하게
    "\303\244\263\316",  // 138: 채널
    "\307\310\274\277",  // 139: 픽셀
    "\307\301\267\271\300\323",  // 140: 프레임
    "\272\361\306\256",  // 141: 비트
    "\271\331\300\314\306\256",  // 142: 바이트
    "dpi",
    "KB",
    "\270\302\303\343",  // 145: 맞춤
};

const char* const kHungarian[WordTableIds] = {
    "El\365n\351zet",  // 0: Előnézet
    "Eredeti",
    "Eredm\351ny",  // 2: Eredmény
    "OK",
    "M\351gsem",  // 4: Mégsem
    "El\365n\351zet z\341rol\341sa",  // 5: Előnézet zárolása
    "Eredm\351ny m\341sol\341sa az eredetibe",  // 6: Eredmény másolása az eredetibe
    "Kontraszt",
    "F\351nyer\365",  // 8: Fényerő
    "Sz\355n\341rnyalat",  // 9: Színárnyalat
    "Tel\355tetts\351g",  // 10: Telítettség
    "\311rt\351k",  // 11: Érték
    "Alapsz\355n",  // 12: Alapszín
    "\332j sz\355n",  // 13: Új szín
    "F\351nys\373r\373s\351g",  // 14: Fénysűrűség
    "V\366r\366s",  // 15: Vörös
    "Z\366ld",  // 16: Zöld
    "K\351k",  // 17: Kék
    "Sz\373r\365\351rt\351kek",  // 18: Szűrőértékek
    "El\365be\341ll\355t\341sok",  // 19: Előbeállítások
    "Oszt\363",  // 20: Osztó
    "Bet\366lt\351s",  // 21: Betöltés
    "Ment\351s",  // 22: Mentés
    "Kiegyenl\355t\351s",  // 23: Kiegyenlítés
    "K\374sz\366b",  // 24: Küszöb
    "Kiegyenl\355t",  // 25: Kiegyenlít
    "Hisztogram",
    "Sz\374rke",  // 27: Szürke
    "F\351ny",  // 28: Fény
    "Bal",
    "Fels\365",  // 30: Felső
    "Sz\351less\351g",  // 31: Szélesség
    "Magass\341g",  // 32: Magasság
    "Sz\355n",  // 33: Szín
    "Eredeti k\351p ar\341nya",  // 34: Eredeti kép aránya
    "Lencse",
    "F\351nyt\366r\351s",  // 36: Fénytörés
    "Param\351terek el\365n\351zete",  // 37: Paraméterek előnézete
    "Min\365s\351g",  // 38: Minőség
    "DCT-m\363dszer",  // 39: DCT-módszer
    "Sim\355t\341si t\351nyez\365",  // 40: Simítási tényező
    "Sz\374rke\341rnyalat",  // 41: Szürkeárnyalat
    "Optim\341lis Huffman",  // 42: Optimális Huffman
    "Eredeti m\351ret",  // 43: Eredeti méret
    "T\366m\366r\355tett m\351ret",  // 44: Tömörített méret
    "Speci\341lis",  // 45: Speciális
    "Progressz\355v",  // 46: Progresszív
    "T\366m\366r\355t\351s",  // 47: Tömörítés
    "K\351pindex",  // 48: Képindex
    "Fotometria",
    "Beolvasott dokumentum adatai",
    "N\351v",  // 51: Név
    "Le\355r\341s",  // 52: Leírás
    "Oldal neve",
    "Oldalsz\341m",  // 54: Oldalszám
    "/",
    "V\355zsz. poz\355ci\363 (h\374velyk)",  // 56: Vízsz. pozíció (hüvelyk)
    "F\374gg. poz\355ci\363 (h\374velyk)",  // 57: Függ. pozíció (hüvelyk)
    "Sz\355nek",  // 58: Színek
    "\301tl\341tsz\363",  // 59: Átlátszó
    "\301tl\341tsz\363 sz\355n",  // 60: Átlátszó szín
    "V\341ltottsoros",  // 61: Váltottsoros
    "H\341tt\351r",  // 62: Háttér
    "V\355zsz. poz\355ci\363",  // 63: Vízsz. pozíció
    "F\374gg. poz\355ci\363",  // 64: Függ. pozíció
    "K\351sleltet\351s",  // 65: Késleltetés
    "Sz\373r\365",  // 66: Szűrő
    "Hull\341m",  // 67: Hullám
    "Amplit\372d\363",  // 68: Amplitúdó
    "Hull\341mhossz",  // 69: Hullámhossz
    "F\341zis",  // 70: Fázis
    "T\374kr\366z\365",  // 71: Tükröző
    "Egy\351ni sz\373r\365",  // 72: Egyéni szűrő
    "Morfol\363giai sz\373r\365k",  // 73: Morfológiai szűrők
    "Ablakm\351ret",  // 74: Ablakméret
    "Maximum",
    "Minimum",
    "Nyit\341s",  // 77: Nyitás
    "Z\341r\341s",  // 78: Zárás
    "Forgat\341s",  // 79: Forgatás
    "T\374kr\366z\351s",  // 80: Tükrözés
    "V\355zszintes",  // 81: Vízszintes
    "F\374gg\365leges",  // 82: Függőleges
    "Frekvenciatartom\341nybeli k\351p",  // 83: Frekvenciatartománybeli kép
    "Jel\366lje ki a tiszt\355tand\363 ter\374letet",  // 84: Jelölje ki a tisztítandó területet
    "T\366rl\351s",  // 85: Törlés
    "Alaphelyzet",
    "Anim\341l\341s",  // 87: Animálás
    "Sz\373r\365 bet\366lt\351se",  // 88: Szűrő betöltése
    "Sz\373r\365 ment\351se",  // 89: Szűrő mentése
    "Domborzati t\351rk\351p",  // 90: Domborzati térkép
    "Nyomtat\341s",  // 91: Nyomtatás
    "Marg\363k",  // 92: Margók
    "h\374velyk",  // 93: hüvelyk
    "Jobb",
    "Als\363",  // 95: Alsó
    "Poz\355ci\363",  // 96: Pozíció
    "M\351ret",  // 97: Méret
    "Norm\341l",  // 98: Normál
    "Oldalhoz igaz\355t\341s",  // 99: Oldalhoz igazítás
    "Ny\372jt\341s az oldalra",  // 100: Nyújtás az oldalra
    "Megadott m\351ret",  // 101: Megadott méret
    "Gammakorrekci\363",  // 102: Gammakorrekció
    "\311rt\351k",  // 103: Érték
    "Nyomtat\341si be\341ll\355t\341sok",  // 104: Nyomtatási beállítások
    "Bal marg\363",  // 105: Bal margó
    "Fels\365 marg\363",  // 106: Felső margó
    "Jobb marg\363",  // 107: Jobb margó
    "Als\363 marg\363",  // 108: Alsó margó
    "Hely/m\351ret",  // 109: Hely/méret
    "Bal fels\365",  // 110: Bal felső
    "K\366z\351pen fel\374l",  // 111: Középen felül
    "Jobb fels\365",  // 112: Jobb felső
    "Bal k\366z\351pen",  // 113: Bal középen
    "K\366z\351p",  // 114: Közép
    "Jobb k\366z\351pen",  // 115: Jobb középen
    "Bal als\363",  // 116: Bal alsó
    "K\366z\351pen alul",  // 117: Középen alul
    "Jobb als\363",  // 118: Jobb alsó
    "Bez\341r\341s",  // 119: Bezárás
    "Alkalmaz",
    "M\351rt\351kegys\351gek",  // 121: Mértékegységek
    "Egys\351gek",  // 122: Egységek
    "Sebess\351g",  // 123: Sebesség
    "Minden grafika",
    "Video for Windows",
    "F\341jl",  // 126: Fájl
    "Mem\363ria",  // 127: Memória
    "A kiv\341lasztott m\363dos\355t\341sokkal automatikusan friss\355ti az el\365n\351zetet",  // 128: A kiválasztott módosításokkal automatikusan frissíti az előnézetet
    "Az \366sszes nyomtat\341sa",  // 129: Az összes nyomtatása
    "A kijel\366ltek nyomtat\341sa",  // 130: A kijelöltek nyomtatása
    "Gyakori grafikus f\341jlok",  // 131: Gyakori grafikus fájlok
    "Minden f\341jl",  // 132: Minden fájl
    "HSV",
    "HSL",
    "RGB",
    "FFT",
    "\311les\355t\351s",  // 137: Élesítés
    "Csatorn\341k",  // 138: Csatornák
    "k\351ppont",  // 139: képpont
    "k\351pkocka",  // 140: képkocka
    "bit",
    "b\341jt",  // 142: bájt
    "dpi",
    "KB",
    "Igaz\355t\341s",  // 145: Igazítás
};

void FillRow(TMsgLanguage Language, uint32_t CodePage, const char* const (&Words)[WordTableIds]) {
  for (int32_t Id = 0; Id < WordTableIds; ++Id) StoreWord(Language, Id, CodePageToUtf8(CodePage, Words[Id]));
}

}  // namespace

void StoreWord(int32_t Language, int32_t Id, const std::string& Text) {
  if (Language < 0 || Language >= WordTableLanguages || Id < 0 || Id >= WordTableIds) return;
  Table()[size_t(Language * WordTableIds + Id)] = Text;
}

void FillWordTable() {
  FillRow(msEnglish, 1252, kEnglish);
  FillRow(msItalian, 1252, kItalian);
  FillRow(msGerman, 1252, kGerman);
  FillRow(msSpanish, 1252, kSpanish);
  FillRow(msFrench, 1252, kFrench);
  FillRow(msPortuguese, 1252, kPortuguese);
  FillRow(msGreek, 1253, kGreek);
  FillRow(msRussian, 1251, kRussian);
  FillRow(msDutch, 1252, kDutch);
  FillRow(msSwedish, 1252, kSwedish);
  FillRow(msPolish, 1250, kPolish);
  FillRow(msJapanese, 932, kJapanese);
  FillRow(msCzech, 1250, kCzech);
  FillRow(msFinnish, 1252, kFinnish);
  FillRow(msFarsi, 1256, kFarsi);
  FillRow(msChinese, 936, kChinese);
  FillRow(msChineseTraditional, 936, kChineseTraditional);
  FillRow(msDanish, 1252, kDanish);
  FillRow(msTurkish, 1254, kTurkish);
  FillRow(msKorean, 949, kKorean);
  FillRow(msHungarian, 1250, kHungarian);
}

TMsgLanguage LanguageOfLocale(uint16_t PrimaryLanguage, uint16_t SubLanguage) {
  struct TRow {
    uint16_t Primary;
    TMsgLanguage Language;
  };
  static constexpr TRow Rows[] = {
      {LANG_CZECH, msCzech},       {LANG_DANISH, msDanish},         {LANG_GERMAN, msGerman},
      {LANG_GREEK, msGreek},       {LANG_ENGLISH, msEnglish},       {LANG_SPANISH, msSpanish},
      {LANG_FINNISH, msFinnish},   {LANG_FRENCH, msFrench},         {LANG_HUNGARIAN, msHungarian},
      {LANG_ITALIAN, msItalian},   {LANG_JAPANESE, msJapanese},     {LANG_KOREAN, msKorean},
      {LANG_DUTCH, msDutch},       {LANG_POLISH, msPolish},         {LANG_PORTUGUESE, msPortuguese},
      {LANG_RUSSIAN, msRussian},   {LANG_SWEDISH, msSwedish},       {LANG_TURKISH, msTurkish},
      {LANG_FARSI, msFarsi},
  };
  if (PrimaryLanguage == LANG_CHINESE) {
    if (SubLanguage == SUBLANG_CHINESE_TRADITIONAL) return msChineseTraditional;
    if (SubLanguage == SUBLANG_CHINESE_SIMPLIFIED) return msChinese;
    return msEnglish;
  }
  for (const TRow& R : Rows)
    if (R.Primary == PrimaryLanguage) return R.Language;
  return msEnglish;
}

std::string LookupWord(int32_t Id, TMsgLanguage Language) {
  if (Id < 0 || Id >= WordTableIds || int32_t(Language) >= WordTableLanguages) return "";
  if (Language == msSystem) Language = LanguageOfLocale(SysLocale().PriLangID, SysLocale().SubLangID);
  const std::string& Word = Table()[size_t(int32_t(Language) * WordTableIds + Id)];
  return Word.empty() ? Table()[size_t(int32_t(msEnglish) * WordTableIds + Id)] : Word;
}

}  // namespace zv
