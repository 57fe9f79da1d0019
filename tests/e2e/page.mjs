// What several tests ask of the page: the folder pickers' titles and the
// header's progress.

export const PHOTO_TITLE = "Choose the folder with the photos to crop";
export const DESTINATION_TITLE =
  "Choose the destination folder for cropped photos";

// A check (a function body for waitFor) that photo `text` ("2 / 7") is shown
// with its name field, ready for the keys.
export const progressIs = (text) =>
  `const p = document.querySelector('header .progress');
   return p && p.textContent.replace(/\\s+/g, ' ') === ${JSON.stringify(text)} && !!document.querySelector('footer input');`;
